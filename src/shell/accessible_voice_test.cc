// What the screen reader is told on the panel's accessible object, text by text: the
// descriptions it presents, the stop before an interrupting text, the focus it is reminded of.
#include "shell/accessible_voice.h"

#include <atk/atk.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brivelo {
namespace {

// One signal the panel's accessible object gave, as the screen reader's bridge would pass it on.
struct Told {
  std::string what;  // "say TEXT", "clear", "stop" or "focus"
  AtkObject* stop_target = nullptr;
};

class Panel {
 public:
  Panel() : accessible(ATK_OBJECT(g_object_new(ATK_TYPE_OBJECT, nullptr))) {
    g_signal_connect(accessible, "notify::accessible-description", G_CALLBACK(on_description),
                     this);
    g_signal_connect(accessible, "active-descendant-changed", G_CALLBACK(on_descendant), this);
    g_signal_connect(accessible, "state-change", G_CALLBACK(on_state), this);
  }
  ~Panel() { g_object_unref(accessible); }
  Panel(const Panel&) = delete;
  Panel& operator=(const Panel&) = delete;

  std::vector<std::string> whats() const {
    std::vector<std::string> out;
    for (const Told& t : told) out.push_back(t.what);
    return out;
  }

  AtkObject* accessible;
  std::vector<Told> told;

 private:
  static void on_description(GObject* object, GParamSpec*, Panel* self) {
    const char* text = atk_object_get_description(ATK_OBJECT(object));
    const std::string value = text == nullptr ? "" : text;
    self->told.push_back({value.empty() ? "clear" : "say " + value});
  }
  static void on_descendant(AtkObject*, gpointer child, Panel* self) {
    self->told.push_back({"stop", static_cast<AtkObject*>(child)});
  }
  static void on_state(AtkObject*, const char* name, gboolean on, Panel* self) {
    if (std::string(name) == "focused" && on) self->told.push_back({"focus"});
  }
};

class AccessibleVoice : public ::testing::Test {
 protected:
  void SetUp() override {
    voice.attach(panel.accessible, [this] { return session; });
    panel.told.clear();
  }

  Panel panel;
  std::uint64_t session = 1;  // the screen reader hears the window
  AccessibleDescriptionVoice voice;
};

TEST_F(AccessibleVoice, AnInterruptingTextIsPrecededByAStopAndAQueuedOneIsNot) {
  voice.speak("Golpe con Driver, 231 metros.", true);
  voice.speak("¡Logro desbloqueado! Buen conductor.", false);
  EXPECT_EQ(panel.whats(), (std::vector<std::string>{
                               "focus", "stop", "say Golpe con Driver, 231 metros.", "clear",
                               "focus", "say ¡Logro desbloqueado! Buen conductor.", "clear"}));
}

TEST_F(AccessibleVoice, TheAnswerToAKeyIsNotPrecededByAStopOnlyWhileTheKeyIsAnswered) {
  // Orca stopped at the key itself; its echo of the key is heard before the answer.
  voice.set_answering_key(true);
  voice.speak("Modo práctica", true);
  voice.set_answering_key(false);
  voice.speak("Hoyo 1 completado en 4 golpes: Par.", true);
  EXPECT_EQ(panel.whats(),
            (std::vector<std::string>{"focus", "say Modo práctica", "clear", "focus", "stop",
                                      "say Hoyo 1 completado en 4 golpes: Par.", "clear"}));
}

TEST_F(AccessibleVoice, TheStopPointsAtAnObjectInNoWindowThatTheScreenReaderWillNotFocus) {
  voice.speak("Hoyo 1 completado en 3 golpes: Birdie.", true);
  ASSERT_EQ(panel.told.at(1).what, "stop");
  AtkObject* target = panel.told.at(1).stop_target;
  ASSERT_NE(target, nullptr);
  EXPECT_NE(target, panel.accessible);
  // Orca takes an object without a place in a parent for a dead one and keeps its focus.
  EXPECT_EQ(atk_object_get_parent(target), nullptr);
  EXPECT_EQ(atk_object_get_index_in_parent(target), -1);
  EXPECT_STREQ(atk_object_get_name(target), "");
  EXPECT_EQ(atk_object_get_role(target), ATK_ROLE_REDUNDANT_OBJECT);
}

TEST_F(AccessibleVoice, AnEmptyTextCutsNothingOffAndSaysNothing) {
  voice.speak("", true);
  voice.speak("", false);
  EXPECT_TRUE(panel.told.empty());
}

TEST_F(AccessibleVoice, TheSameTextTwiceIsToldTwice) {
  voice.speak("Modo práctica", true);
  voice.speak("Modo práctica", true);
  const std::vector<std::string> once{"focus", "stop", "say Modo práctica", "clear"};
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(panel.whats(), twice);
}

TEST_F(AccessibleVoice, TextsHeldUntilTheScreenReaderHearsKeepTheirOrderAndTheirStop) {
  session = 0;
  voice.speak("uno", true);
  voice.speak("dos", false);
  voice.speak("tres", true);  // drops what was held before it
  voice.speak("cuatro", false);
  voice.flush();
  EXPECT_TRUE(panel.told.empty());
  session = 7;
  voice.flush();
  EXPECT_EQ(panel.whats(), (std::vector<std::string>{"focus", "stop", "say tres", "clear",
                                                     "say cuatro", "clear"}));
  panel.told.clear();
  voice.flush();
  EXPECT_TRUE(panel.told.empty());
}

}  // namespace
}  // namespace brivelo

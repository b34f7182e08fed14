// Home and End in every list the player moves through (the main menu, the course list, the sound
// school): the first and the last row, as in any list; nowhere else do they act.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "play/play_flow.h"
#include "play/testing/fakes.h"

namespace brivelo {
namespace {

using testing::FlowHarness;

struct ListCase {
  const char* name;
  std::function<void(FlowHarness&)> open;  // from a fresh harness to the list, on its first row
  std::function<int(const PlayFlow&)> row;
  Phase phase;
  int last_row;
  std::string first;  // what the first row says
  std::string last;   // what the last row says
};

const ListCase LISTS[] = {
    {"menu", [](FlowHarness& h) { h.boot_ready(); },
     [](const PlayFlow& f) { return f.menu_index(); }, Phase::menu, 8, "Jugar una ronda nueva",
     "Salir"},
    {"courses",
     [](FlowHarness& h) {
       h.write_history({{"campo_verde", 27}, {"costa_brava", 25}});
       h.boot_ready();
       h.press(KEY_RETURN);
     },
     [](const PlayFlow& f) { return static_cast<int>(f.course_select_index()); },
     Phase::courseselect, 2, "Campo Verde: Un campo tranquilo y parejo, ideal para aprender.",
     "Sierra Alta: Un campo de montaña, angosto y con bunkers exigentes."},
    {"school",
     [](FlowHarness& h) {
       h.boot_ready();
       for (int i = 0; i < 3; ++i) h.press(KEY_DOWN);
       h.press(KEY_RETURN);
       h.time.advance(400);  // the first lesson
     },
     [](const PlayFlow& f) { return f.lesson_index(); }, Phase::soundschool, 12,
     "1 de 13. Golpe con Driver: el palo más largo y potente, se usa desde el tee de salida.",
     "13 de 13. Aplausos del público cuando completas un hoyo."},
};

TEST(Lists, HomeAndEndGoToTheFirstAndTheLastRow) {
  for (const ListCase& list : LISTS) {
    SCOPED_TRACE(list.name);
    FlowHarness h;
    list.open(h);
    h.press(KEY_DOWN);  // somewhere in the middle
    struct Step {
      int key;
      int row;
      const std::string& heard;
    } steps[] = {
        {KEY_END, list.last_row, list.last},
        {KEY_END, list.last_row, list.last},  // said again: the player asked
        {KEY_HOME, 0, list.first},
        {KEY_HOME, 0, list.first},
        {KEY_UP, list.last_row, list.last},  // the arrows go on from there, wrapping
        {KEY_HOME, 0, list.first},
    };
    for (const Step& step : steps) {
      const std::size_t before = h.speech.said.size();
      h.press(step.key);
      EXPECT_EQ(list.row(h.flow()), step.row) << step.key;
      ASSERT_EQ(h.speech.said.size(), before + 1) << step.key;
      EXPECT_EQ(h.speech.last(), step.heard) << step.key;
      EXPECT_TRUE(h.speech.said.back().interrupt);
      EXPECT_EQ(h.flow().phase(), list.phase);
    }
  }
}

TEST(Lists, TheMarkerAndTheLessonsSoundFollowHomeAndEnd) {
  FlowHarness h;
  h.boot_ready();
  h.press(KEY_END);
  EXPECT_TRUE(h.view.menu_label.ends_with("\n> Salir"));
  h.press(KEY_HOME);
  EXPECT_TRUE(h.view.menu_label.starts_with("> Jugar una ronda nueva\n"));

  FlowHarness school;
  LISTS[2].open(school);
  school.press(KEY_END);
  school.time.advance(1200);
  EXPECT_EQ(school.audio.of_kind("one_shot").back().name, "applause");
  EXPECT_EQ(school.view.menu_label,
            "Aprender los sonidos (13/13)\nAplausos del público cuando completas un hoyo.");
}

// The fault players met: Up to "Salir", then Home (which used to read back the oldest message
// and leave the cursor on "Salir"), then Enter, which ended the game.
TEST(Lists, EnterAfterHomeChoosesTheFirstRowNotTheLast) {
  FlowHarness h;
  h.boot_ready();
  h.press(KEY_UP);
  h.press(KEY_HOME);
  EXPECT_EQ(h.speech.last(), "Jugar una ronda nueva");
  h.press(KEY_RETURN);
  EXPECT_EQ(h.view.close_requests, 0);
  EXPECT_EQ(h.flow().phase(), Phase::idle);
}

TEST(Lists, HomeAndEndDoNothingOutsideAList) {
  FlowHarness h;
  h.boot_ready();
  h.press(KEY_RETURN);  // a round on the first course
  ASSERT_EQ(h.flow().phase(), Phase::idle);
  h.press(KEY_RIGHT);
  const std::size_t said = h.speech.said.size();
  const int aim = h.flow().state().aim_offset;
  for (int key : {KEY_HOME, KEY_END}) h.press(key);
  EXPECT_EQ(h.speech.said.size(), said);
  EXPECT_EQ(h.flow().state().aim_offset, aim);
  EXPECT_EQ(h.flow().phase(), Phase::idle);
}

}  // namespace
}  // namespace brivelo

#include "shell/self_voicing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace brivelo {
namespace {

struct EnvCase {
  const char* no_at_bridge;
  const char* accessible;
  bool hide;
};

TEST(SelfVoicingTest, HidesTheWindowUnlessThePlayerSaidOtherwise) {
  const EnvCase cases[] = {
      {nullptr, nullptr, true},   // nothing set: the usual start next to a screen reader
      {nullptr, "0", true},       // only "1" opts in
      {nullptr, "", true},
      {nullptr, "yes", true},
      {nullptr, "1 ", true},
      {nullptr, "1", false},      // a sighted helper wants the labels read
      {"1", nullptr, false},      // the player's own setting stands
      {"0", nullptr, false},      // even asking for the bridge explicitly
      {"", nullptr, false},
      {"0", "1", false},
      {"1", "0", false},
  };
  for (const EnvCase& c : cases) {
    EXPECT_EQ(should_hide_from_accessibility_bus(c.no_at_bridge, c.accessible), c.hide)
        << "NO_AT_BRIDGE=" << (c.no_at_bridge ? c.no_at_bridge : "(unset)")
        << " BRIVELO_ACCESSIBLE=" << (c.accessible ? c.accessible : "(unset)");
  }
}

// Sets or unsets the two variables for one test and puts the old values back.
class ScopedEnv {
 public:
  // The old values are read in the initialiser list, before the body overwrites the variables.
  ScopedEnv(const char* no_at_bridge, const char* accessible)
      : _old_bridge(read(NO_AT_BRIDGE_VARIABLE)), _old_accessible(read(ACCESSIBLE_VARIABLE)) {
    put(NO_AT_BRIDGE_VARIABLE, no_at_bridge);
    put(ACCESSIBLE_VARIABLE, accessible);
  }
  ~ScopedEnv() {
    put(NO_AT_BRIDGE_VARIABLE, _old_bridge ? _old_bridge->c_str() : nullptr);
    put(ACCESSIBLE_VARIABLE, _old_accessible ? _old_accessible->c_str() : nullptr);
  }

 private:
  // Copies the text, because the pointer from getenv may not survive a later setenv or unsetenv.
  // An unset variable gives nullopt, which keeps it distinct from one set to "".
  static std::optional<std::string> read(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  // A null value removes the variable, while "" sets it to empty; the row {"", nullptr, ""}
  // depends on that difference.
  static void put(const char* name, const char* value) {
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  std::optional<std::string> _old_bridge;
  std::optional<std::string> _old_accessible;
};

struct VoiceCase {
  const char* no_at_bridge;
  const char* accessible;
  const char* voice;
  bool reader;
  VoiceDecision want;
};

TEST(SelfVoicingTest, SpeaksThroughTheRunningScreenReaderUnlessSomethingSaysOtherwise) {
  constexpr VoiceDecision THROUGH{
      .hide_from_bus = false, .through_screen_reader = true, .follow_screen_reader = true};
  constexpr VoiceDecision WAITING{
      .hide_from_bus = true, .through_screen_reader = false, .follow_screen_reader = true};
  constexpr VoiceDecision HIDDEN{
      .hide_from_bus = true, .through_screen_reader = false, .follow_screen_reader = false};
  constexpr VoiceDecision OWN_SHOWN{
      .hide_from_bus = false, .through_screen_reader = false, .follow_screen_reader = false};
  constexpr VoiceDecision SHOWN_WAITING{
      .hide_from_bus = false, .through_screen_reader = false, .follow_screen_reader = true};
  const VoiceCase cases[] = {
      {nullptr, nullptr, nullptr, true, THROUGH},     // Orca runs: through it
      {nullptr, nullptr, nullptr, false, WAITING},    // none yet: own voice, hidden, followed
      {nullptr, nullptr, "propia", false, HIDDEN},
      {nullptr, nullptr, "propia", true, HIDDEN},     // the player wants the game's voice
      {nullptr, nullptr, "propia ", true, THROUGH},   // only the exact word forces it
      {nullptr, nullptr, "", true, THROUGH},
      {nullptr, "1", nullptr, true, OWN_SHOWN},       // a sighted helper: labels read, own voice
      {"1", nullptr, nullptr, true, OWN_SHOWN},       // the window cannot reach Orca
      {"0", nullptr, nullptr, true, THROUGH},         // the bridge asked for: on the bus anyway
      {"0", nullptr, nullptr, false, SHOWN_WAITING},
      {nullptr, "0", nullptr, true, THROUGH},
      {nullptr, "1", nullptr, false, OWN_SHOWN},
  };
  for (const VoiceCase& c : cases) {
    EXPECT_EQ(decide_voice(c.no_at_bridge, c.accessible, c.voice, c.reader), c.want)
        << "NO_AT_BRIDGE=" << (c.no_at_bridge ? c.no_at_bridge : "(unset)")
        << " BRIVELO_ACCESSIBLE=" << (c.accessible ? c.accessible : "(unset)")
        << " BRIVELO_VOICE=" << (c.voice ? c.voice : "(unset)") << " reader=" << c.reader;
  }
}

struct ApplyCase {
  const char* no_at_bridge;
  const char* accessible;
  const char* bridge_after;  // nullptr: still unset
};

TEST(SelfVoicingTest, WritesTheDecisionIntoTheEnvironment) {
  const ApplyCase cases[] = {
      {nullptr, nullptr, "1"},
      {nullptr, "0", "1"},
      {nullptr, "1", nullptr},
      {"0", nullptr, "0"},
      {"", nullptr, ""},
      {"1", "1", "1"},
  };
  for (const ApplyCase& c : cases) {
    // Must be a named object: it lives to the end of the iteration, so the old values return only
    // after the checks below have read the environment.
    ScopedEnv env(c.no_at_bridge, c.accessible);
    hide_from_accessibility_bus_unless_asked();
    const char* after = std::getenv(NO_AT_BRIDGE_VARIABLE);
    SCOPED_TRACE(std::string("NO_AT_BRIDGE=") + (c.no_at_bridge ? c.no_at_bridge : "(unset)") +
                 " BRIVELO_ACCESSIBLE=" + (c.accessible ? c.accessible : "(unset)"));
    if (c.bridge_after == nullptr) {
      EXPECT_EQ(after, nullptr);
    } else {
      // A failed ASSERT returns from the test at once, and the destructor of env still restores
      // both variables on the way out.
      ASSERT_NE(after, nullptr);
      EXPECT_STREQ(after, c.bridge_after);
    }
    // The opt-in variable is read, never changed.
    const char* accessible = std::getenv(ACCESSIBLE_VARIABLE);
    if (c.accessible == nullptr) {
      EXPECT_EQ(accessible, nullptr);
    } else {
      ASSERT_NE(accessible, nullptr);
      EXPECT_STREQ(accessible, c.accessible);
    }
  }
}

}  // namespace
}  // namespace brivelo

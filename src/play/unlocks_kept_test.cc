// Unlocked courses are kept for good: the history's cap of thirty rounds never takes them
// away, and a history that lost them to an older game's cap gets them back from "Explorador".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/courses.h"
#include "play/play_flow.h"
#include "play/testing/fakes.h"
#include "play/testing/scripted_player.h"

namespace brivelo::testing {
namespace {

const std::string ALL_UNLOCKED = "Campos desbloqueados: Campo Verde, Costa Brava, Sierra Alta. Últimas";

// The menu's history report, from the menu's first row and back.
std::string history_report_heard(FlowHarness& h) {
  for (int i = 0; i < 5; ++i) h.press(KEY_DOWN);
  h.press(KEY_RETURN);
  std::string heard = h.speech.last();
  for (int i = 0; i < 5; ++i) h.press(KEY_UP);
  return heard;
}

// "Jugar una ronda nueva": the courses offered, then back to the menu.
std::size_t courses_offered(FlowHarness& h) {
  h.press(KEY_RETURN);
  EXPECT_EQ(h.flow().phase(), Phase::courseselect);
  const std::size_t offered = h.flow().course_options().size();
  h.press(KEY_ESCAPE);
  return offered;
}

TEST(UnlocksKept, ThirtyRoundsOnTheLastCourseKeepEveryCourseUnlocked) {
  FlowHarness h;
  std::vector<StoredRound> rounds = {{"campo_verde", 30}, {"costa_brava", 29}};
  rounds.resize(30, StoredRound{"sierra_alta", 28});
  h.write_history(rounds);
  h.boot_ready();
  ASSERT_NE(history_report_heard(h).find(ALL_UNLOCKED), std::string::npos);

  ScriptedPlayer player(h);
  const PlayedRound round = player.play_round(COURSES[2]);
  for (const std::string& p : round_problems(h.speech, round)) ADD_FAILURE() << p;

  const std::string report = history_report_heard(h);
  EXPECT_TRUE(report.starts_with("Jugaste 30 rondas en total.")) << report;
  EXPECT_NE(report.find(ALL_UNLOCKED), std::string::npos) << report;
  EXPECT_EQ(courses_offered(h), 3u);
}

TEST(UnlocksKept, AHistoryThatLostItsUnlocksGetsThemBackFromExplorador) {
  FlowHarness h;
  h.write_history(std::vector<StoredRound>(30, StoredRound{"sierra_alta", 28}));
  FlowHarness::write_file(h.achievements_path(), "[\n  \"explorador\"\n]");
  h.boot_ready();
  EXPECT_NE(history_report_heard(h).find(ALL_UNLOCKED), std::string::npos) << h.speech.last();
  EXPECT_EQ(courses_offered(h), 3u);

  ScriptedPlayer player(h);
  const PlayedRound round = player.play_round(COURSES[1]);
  for (const std::string& p : round_problems(h.speech, round)) ADD_FAILURE() << p;
  // Nothing is told as newly unlocked: it never was locked for this player.
  EXPECT_EQ(round.summary.find("Desbloqueaste el campo"), std::string::npos) << round.summary;
  EXPECT_EQ(courses_offered(h), 3u);
}

TEST(UnlocksKept, WithoutExploradorALostUnlockStaysLost) {
  FlowHarness h;
  h.write_history(std::vector<StoredRound>(30, StoredRound{"sierra_alta", 28}));
  h.boot_ready();
  EXPECT_NE(history_report_heard(h).find("Campos desbloqueados: Campo Verde. Terminá una ronda en Campo Verde"),
            std::string::npos) << h.speech.last();
  h.press(KEY_RETURN);
  EXPECT_EQ(h.flow().phase(), Phase::idle);  // straight to the only course
}

}  // namespace
}  // namespace brivelo::testing

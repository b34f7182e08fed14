// Hole and round completion: the hole's timeline, the hole result and its achievements, the
// round summary with its statistics, the round stored in history.json, the comparison with the
// best round, the unlocked course, the end-of-round achievements, and no round lost when the
// history cannot be written.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "achievements/achievements.h"
#include "game/describe.h"
#include "history/history.h"
#include "play/play_flow.h"
#include "play/testing/fakes.h"
#include "play/testing/shot_setup.h"

namespace brivelo::testing {
namespace {

// The clubs are picked by their position in CLUBS, so reordering that table changes which club
// every test below strikes with.
const Club& DRIVER = CLUBS[0];
const Club& IRON = CLUBS[2];
const Club& PUTTER = CLUBS[5];

// The closing prompt of a finished round. The tests compare it word for word, and it has to be the
// last thing said.
constexpr const char* PLAY_ON = "Pulsa cualquier tecla para volver al menú principal.";
// Starts with a space because the summary joins it straight onto the sentence about the best
// round, and the tests build their expected text the same way.
constexpr const char* COSTA_BRAVA_UNLOCKED =
    " ¡Desbloqueaste el campo Costa Brava! Un campo costero con más viento y varios hoyos "
    "bordeando el agua.";

// Fills the round state as if the six holes had been played with these strokes.
void play_out(GameState& s, const std::vector<int>& strokes) {
  // The card and the total are replaced, not added to, so a test may call this on a round that
  // already holds strokes.
  s.scorecard.clear();
  s.total_strokes = 0;
  // The same index reads the strokes and the holes, so the list must not be longer than the
  // course. A shorter list leaves a round in progress.
  for (std::size_t i = 0; i < strokes.size(); ++i) {
    const Hole& hole = s.holes[i];
    // The result's name is worked out from strokes and par and not passed in: 5 strokes on the par
    // 4 first hole go on the card as Bogey.
    s.scorecard.push_back({hole.number, hole.par, strokes[i],
                           std::string(score_name(strokes[i], hole.par))});
    s.total_strokes += strokes[i];
  }
  // Leaves the round standing on the last hole filled in: six strokes give index 5, five give
  // index 4. A test that wants to play the next hole itself must move the index on.
  s.hole_index = static_cast<int>(strokes.size()) - 1;
}

// The defaults serve the tests that do not look at the statistics. Braced lists such as {2, 4, 1,
// 11} fill the fields in this order, so moving a field silently changes the meaning of the cases
// below.
struct Stats {
  int fairways_hit = 2, fairways_attempted = 4, greens = 1, putts = 11;
};
// Writes the four counters that play_out leaves alone, so the two helpers can be called in either
// order.
void set_stats(GameState& s, Stats st) {
  s.fairways_hit = st.fairways_hit;
  s.fairways_attempted = st.fairways_attempted;
  s.greens_in_regulation = st.greens;
  s.total_putts = st.putts;
}

// GoogleTest builds a new fixture for each test, so the clock, the speech log and the data files
// start fresh. Tests that loop over several cases build a FlowHarness for each one, because rounds
// and achievements stored by one case would change the next.
class CompletionTest : public ::testing::Test {
 protected:
  // The round's summary: the first utterance of finish_round; the prompt to go on comes last.
  std::string finish(const std::vector<int>& strokes, Stats st = {}, const Course& course = COURSES[0]) {
    PlayFlow& flow = start_calm_round(h, course);
    play_out(flow.state(), strokes);
    set_stats(flow.state(), st);
    // Drops the announcements of the round's start, so that index 0 below is the summary.
    h.speech.clear();
    flow.finish_round();
    EXPECT_GE(h.speech.said.size(), 2u);
    // The EXPECT above records a failure but carries on, and ASSERT cannot be used in a function
    // that returns a value. This return keeps back() and said[0] from reading an empty list.
    if (h.speech.said.size() < 2) return std::string();
    EXPECT_EQ(h.speech.said.back().text, PLAY_ON);
    // The prompt must wait its turn; if it interrupted, it would cut off the summary and the
    // achievements.
    EXPECT_FALSE(h.speech.said.back().interrupt);
    return h.speech.said[0].text;
  }
  // The achievements queued between the summary and the prompt.
  std::vector<std::string> awarded_after_summary() const {
    std::vector<std::string> out;
    // Skips the summary at 0 and the prompt at the end. Written as i + 1 < size because size - 1
    // would wrap round to a huge number on an empty list.
    for (std::size_t i = 1; i + 1 < h.speech.said.size(); ++i) {
      EXPECT_FALSE(h.speech.said[i].interrupt);
      out.push_back(h.speech.said[i].text);
    }
    return out;
  }
  FlowHarness h;
};

// ---- A hole's completion -----------------------------------------------------------------------

TEST_F(CompletionTest, HoleTimelineApplauseAt120ResultAt700NextHoleAt4200) {
  PlayFlow& flow = start_calm_round(h);
  // Three strokes are already counted, so the putt that drops is the fourth and makes par on this
  // par 4.
  place_ball(flow, Lie::green, 9.0, PUTTER, 0, 3);
  strike(flow, 0.5, 0.0);
  h.time.advance(500);  // the putt drops
  // The moment the hole is completed. Every delay below is measured from here, not from the
  // strike.
  const double t0 = h.time.now();
  ASSERT_EQ(flow.phase(), Phase::holeComplete);
  EXPECT_EQ(h.view.label("phase"), "Hoyo completado");
  ASSERT_EQ(flow.state().scorecard.size(), 1u);
  EXPECT_EQ(flow.state().scorecard[0].strokes, 4);
  EXPECT_EQ(flow.state().scorecard[0].name, "Par");

  // Each delay is checked on both sides: nothing at 119 ms, the applause at 120 ms. Advancing
  // straight to 120 would also pass if the sound came too early.
  h.time.advance(119);
  EXPECT_TRUE(one_shots(h.audio, "applause").empty());
  h.time.advance(1);
  auto applause = one_shots(h.audio, "applause");
  ASSERT_EQ(applause.size(), 1u);
  // The clock is advanced in milliseconds but reports seconds, so 120 ms is 0.12 here.
  EXPECT_NEAR(applause[0].time - t0, 0.12, 1e-9);
  EXPECT_EQ(applause[0].pan, 0.0);
  EXPECT_EQ(applause[0].gain, 0.7);
  EXPECT_EQ(applause[0].rate, 1.0);

  // 120 + 579 = 699 ms: the last thing said must still be the shot itself, one millisecond before
  // the hole's result.
  h.time.advance(579);
  EXPECT_EQ(h.speech.last(), "Golpe con Putter, 9 metros. ¡La bola entra en el hoyo!");
  h.time.advance(1);
  EXPECT_EQ(h.speech.last(), "Hoyo 1 completado en 4 golpes: Par.");
  EXPECT_TRUE(h.speech.said.back().interrupt);
  EXPECT_NEAR(h.speech.said.back().time - t0, 0.7, 1e-9);

  // 700 + 3499 = 4199 ms, the last millisecond in which the finished hole is still the current
  // one.
  h.time.advance(3499);  // 4199 ms
  EXPECT_EQ(flow.phase(), Phase::holeComplete);
  EXPECT_EQ(flow.state().hole_index, 0);
  EXPECT_FALSE(flow.beacon_pending());
  h.time.advance(1);
  EXPECT_EQ(flow.phase(), Phase::idle);
  EXPECT_EQ(flow.state().hole_index, 1);
  // The round's total carries over to the next hole, while the hole's own count goes back to zero.
  EXPECT_EQ(flow.state().total_strokes, 4);
  EXPECT_EQ(flow.state().strokes_this_hole, 0);
  EXPECT_TRUE(flow.beacon_pending());
  // rfind with position 0 returns 0 only when the text starts with these words. The hazard, the
  // wind and the club that follow are left unchecked.
  EXPECT_EQ(h.speech.last().rfind("Hoyo 2, par 3, 150 metros.", 0), 0u) << h.speech.last();
  EXPECT_EQ(h.view.label("hole"), "2 de 6");
}

// The last putt stores the round at once; the summary still comes 4.2 s later, from what was
// worked out then, and the round is not stored twice.
TEST_F(CompletionTest, TheLastHoleStoresTheRoundTheMomentItIsCompleted) {
  // The last argument is the index of the hole to start on, counted from 0, so 5 is the sixth and
  // last hole.
  PlayFlow& flow = start_calm_round(h, COURSES[0], 5);
  const int par = flow.state().holes[5].par;
  // With par - 2 strokes counted, the putt finishes the hole one under par, whatever the par of
  // the hole is.
  place_ball(flow, Lie::green, 9.0, PUTTER, 0, par - 2);
  strike(flow, 0.5, 0.0);
  h.time.advance(500);  // the putt drops
  ASSERT_EQ(flow.phase(), Phase::holeComplete);
  // Read back from the file and not from the flow's memory, because only what is on disk survives
  // a closed window.
  History history = load_history(h.history_path());
  ASSERT_EQ(history.size(), 1u) << "not stored when the last hole was completed";
  EXPECT_EQ(history[0].total_strokes, flow.state().total_strokes);
  // Storing and telling are separate steps: the round is already in the file while the summary has
  // yet to be spoken.
  EXPECT_FALSE(said_containing(h.speech, "Ronda terminada"));

  h.time.advance(4199);
  EXPECT_EQ(flow.phase(), Phase::holeComplete);
  h.time.advance(1);
  EXPECT_EQ(flow.phase(), Phase::roundComplete);
  EXPECT_TRUE(said_containing(h.speech, "Ronda terminada en Campo Verde."));
  EXPECT_FALSE(said_containing(h.speech, std::string(ROUND_NOT_SAVED)));
  EXPECT_TRUE(said_containing(h.speech, "¡Logro desbloqueado! Pies secos"));
  // Still one round after the summary: the finish that runs at 4.2 s must recognise that this
  // round is already stored.
  EXPECT_EQ(load_history(h.history_path()).size(), 1u);
}

// Closing the window in the 4.2 s after the last putt (Alt+F4, logging out): the round is
// already stored, and the hole's and the round's achievements, never told, are stored too.
TEST_F(CompletionTest, ClosingRightAfterTheLastPuttLosesNothing) {
  // The moments around each step: at once, one millisecond before the hole's result is told, just
  // as it is told, and the last millisecond before the summary.
  for (const int after_ms : {0, 699, 700, 4199}) {
    SCOPED_TRACE(after_ms);
    FlowHarness fresh;
    PlayFlow& flow = start_calm_round(fresh, COURSES[0], 5);
    const int par = flow.state().holes[5].par;
    place_ball(flow, Lie::green, 9.0, PUTTER, 0, par - 2);
    strike(flow, 0.5, 0.0);
    fresh.time.advance(500);
    ASSERT_EQ(flow.phase(), Phase::holeComplete);
    fresh.time.advance(after_ms);
    flow.on_close();
    EXPECT_EQ(load_history(fresh.history_path()).size(), 1u);
    // The whole set is compared, so an extra achievement fails as well as a missing one. The
    // birdie comes from the hole, the other two from the round.
    EXPECT_EQ(load_unlocked(fresh.achievements_path()), (AchievementSet{"bajo_par", "pies_secos", "primer_birdie"}))
        << "one stroke under the par of the whole course: Bajo par too";
  }
}

TEST_F(CompletionTest, KeysDuringTheHoleCompletionChangeNothing) {
  PlayFlow& flow = start_calm_round(h);
  place_ball(flow, Lie::green, 9.0, PUTTER, 0, 3);
  strike(flow, 0.5, 0.0);
  h.time.advance(500);
  ASSERT_EQ(flow.phase(), Phase::holeComplete);
  // Escape must not leave for the menu, the space bar must not start a swing, and the arrows must
  // not turn the aim, which is checked below.
  for (int key : {KEY_ESCAPE, KEY_SPACE, KEY_LEFT, KEY_RIGHT, KEY_0, KEY_C}) h.press(key);
  EXPECT_EQ(flow.phase(), Phase::holeComplete);
  EXPECT_EQ(flow.state().aim_offset, 0);
  // The keys take no time on the fake clock, so the full 4200 ms are still to run. Reaching the
  // next hole shows that no key cancelled or restarted the timers.
  h.time.advance(4200);
  EXPECT_EQ(flow.phase(), Phase::idle);
  EXPECT_EQ(flow.state().hole_index, 1);
}

TEST_F(CompletionTest, HoleInOneOnAPar3IsAnEagle) {
  PlayFlow& flow = start_calm_round(h, COURSES[0], 1);  // hole 2: par 3, 150 m
  // No strokes are passed here, so the shot counts as the first of the hole, which the hole in one
  // needs.
  place_ball(flow, Lie::tee, 150.0, IRON);
  strike(flow, 60.0 / 70.0, 0.0);  // Hierro: 150 m, straight into the hole
  h.time.advance(900);
  ASSERT_EQ(flow.phase(), Phase::holeComplete);
  EXPECT_EQ(h.speech.last(), "Golpe con Hierro, 150 metros. ¡La bola entra en el hoyo!");
  // Drops the shot's own sentence, so that the count below covers just the result and the
  // achievements.
  h.speech.clear();
  h.time.advance(700);
  ASSERT_EQ(h.speech.said.size(), 3u);
  EXPECT_EQ(h.speech.said[0].text, "Hoyo 2 completado en 1 golpes: ¡Águila!.");
  EXPECT_EQ(h.speech.said[1].text,
            achievement_text("Primera Águila", "Hacer águila o mejor por primera vez."));
  EXPECT_EQ(h.speech.said[2].text,
            achievement_text("Hoyo en uno", "Embocar la bola de un solo golpe desde el tee."));
  // The ids are stored in alphabetical order, not in the order told: Primera Águila is spoken
  // first, yet hoyo_en_uno comes first in the file.
  EXPECT_EQ(FlowHarness::read_file(h.achievements_path()),
            "[\n  \"hoyo_en_uno\",\n  \"primera_aguila\"\n]");
}

TEST_F(CompletionTest, HoleInOneOnAPar4IsAnAlbatross) {
  PlayFlow& flow = start_calm_round(h);  // hole 1: par 4
  place_ball(flow, Lie::tee, 230.0, DRIVER);
  strike(flow, 1.0, 0.0);  // 230 m into the hole
  // The drive is given more time to finish than the iron shot of the test above, 1300 ms against
  // 900.
  h.time.advance(1300);
  ASSERT_EQ(flow.phase(), Phase::holeComplete);
  h.speech.clear();
  h.time.advance(700);
  ASSERT_EQ(h.speech.said.size(), 3u);
  // One stroke on a par 4 is three under par. It still earns Primera Águila, which asks for an
  // eagle or better, so both achievements follow the result.
  EXPECT_EQ(h.speech.said[0].text, "Hoyo 1 completado en 1 golpes: ¡Albatros!.");
  EXPECT_EQ(h.speech.said[1].text,
            achievement_text("Primera Águila", "Hacer águila o mejor por primera vez."));
  EXPECT_EQ(h.speech.said[2].text,
            achievement_text("Hoyo en uno", "Embocar la bola de un solo golpe desde el tee."));
  // The 230 m drive also earned the long drive, told with the shot.
  EXPECT_TRUE(flow.unlocked_achievements().contains("buen_conductor"));
}

TEST_F(CompletionTest, AchievementsAlreadyEarnedAreNotToldAgain) {
  // The file is written before the round starts, so the flow finds the birdie already earned.
  h.write_file(h.achievements_path(), "[\n  \"primer_birdie\"\n]");
  PlayFlow& flow = start_calm_round(h);
  // Two strokes plus the putt make 3 on a par 4: a birdie that would earn the achievement if the
  // file did not hold it.
  place_ball(flow, Lie::green, 9.0, PUTTER, 0, 2);
  strike(flow, 0.5, 0.0);
  h.time.advance(500);
  h.speech.clear();
  h.time.advance(700);
  // The result alone: a repeated achievement would be a second utterance.
  ASSERT_EQ(h.speech.said.size(), 1u);
  EXPECT_EQ(h.speech.said[0].text, "Hoyo 1 completado en 3 golpes: Birdie.");
}

TEST_F(CompletionTest, TheLastHoleEndsTheRoundAfter4200Ms) {
  PlayFlow& flow = start_calm_round(h, COURSES[0], 5);
  // Five holes already on the card, 19 strokes. The four on the last hole bring the total to 23,
  // the par of the course.
  play_out(flow.state(), {4, 3, 5, 4, 3});
  // play_out left the index at 4, the last hole it filled in, so the round is moved back to the
  // sixth hole.
  flow.state().hole_index = 5;
  place_ball(flow, Lie::green, 9.0, PUTTER, 0, 3);
  strike(flow, 0.5, 0.0);
  h.time.advance(500 + 4199);
  EXPECT_EQ(flow.phase(), Phase::holeComplete);
  h.time.advance(1);
  EXPECT_EQ(flow.phase(), Phase::roundComplete);
  EXPECT_EQ(h.view.label("phase"), "Ronda terminada");
  EXPECT_FALSE(flow.beacon_pending());
  // No timer may outlive the round, or it would fire over the summary or after the return to the
  // menu.
  EXPECT_EQ(PlayFlowPeer::pending_timers(flow), 0u);
  EXPECT_TRUE(said_containing(h.speech, "Ronda terminada en Campo Verde. Total: 23 golpes, "
                                        "igualando el par del campo."));
  EXPECT_EQ(load_history(h.history_path()).size(), 1u);

  // F1 tells the controls and stays, so does a lone Shift; any other key returns to the menu.
  h.press(KEY_F1);
  EXPECT_EQ(flow.phase(), Phase::roundComplete);
  h.press(KEY_SHIFT);
  EXPECT_EQ(flow.phase(), Phase::roundComplete);
  h.press('Q');
  EXPECT_EQ(flow.phase(), Phase::menu);
  EXPECT_EQ(h.speech.last(), "Jugar una ronda nueva");
}

// ---- The round's summary -----------------------------------------------------------------------

TEST_F(CompletionTest, FirstRoundSummaryWithCardStatisticsAndUnlock) {
  // 25 strokes against a par of 23 make 2 over. One green in six is 16.7, told as 17 per cent, and
  // 11 putts over six holes are 1.83, told as 1.8.
  const std::string summary = finish({5, 3, 5, 4, 4, 4}, {2, 4, 1, 11});
  EXPECT_EQ(summary,
            std::string("Ronda terminada en Campo Verde. Total: 25 golpes, 2 sobre par. ¡Es tu "
                        "mejor resultado en este campo hasta ahora!") +
                COSTA_BRAVA_UNLOCKED +
                " Hoyo 1: 5 (Bogey). Hoyo 2: 3 (Par). Hoyo 3: 5 (Par). Hoyo 4: 4 (Par). Hoyo 5: 4 "
                "(Bogey). Hoyo 6: 4 (Par). Estadísticas de la ronda. Calles en el golpe de salida: "
                "2 de 4, 50 por ciento. Greens en regulación: 1 de 6, 17 por ciento. Promedio de "
                "putts por hoyo: 1.8.");
  EXPECT_TRUE(h.speech.said[0].interrupt);
  EXPECT_EQ(awarded_after_summary(),
            std::vector<std::string>{achievement_text(
                "Pies secos", "Terminar una ronda completa sin caer al agua.")});
  EXPECT_EQ(h.flow().phase(), Phase::roundComplete);

  // The stored round, laid out as the history file always is.
  EXPECT_EQ(FlowHarness::read_file(h.history_path()),
            "[\n  {\n    \"date\": \"2026-12-15T10:30:00\",\n    \"course_id\": \"campo_verde\",\n"
            "    \"total_strokes\": 25,\n    \"total_par\": 23,\n    \"diff\": 2,\n"
            "    \"fairways_hit\": 2,\n    \"fairways_attempted\": 4,\n"
            "    \"greens_in_regulation\": 1,\n    \"total_putts\": 11\n  }\n]");
  EXPECT_EQ(FlowHarness::read_file(h.achievements_path()), "[\n  \"pies_secos\"\n]");
}

TEST_F(CompletionTest, StatisticsRoundingAndNoFairwaySentenceWithoutPar4TeeShots) {
  // Each case pairs the counters with the end of the summary. With no fairway attempted the whole
  // sentence is left out, as there is nothing to divide by, and an average of exactly two is told
  // as 2.0, with its decimal.
  struct Case {
    Stats stats;
    std::string text;
  } cases[] = {
      {{2, 4, 1, 11},
       "Calles en el golpe de salida: 2 de 4, 50 por ciento. Greens en regulación: 1 de 6, 17 "
       "por ciento. Promedio de putts por hoyo: 1.8."},
      {{1, 4, 3, 12},
       "Calles en el golpe de salida: 1 de 4, 25 por ciento. Greens en regulación: 3 de 6, 50 "
       "por ciento. Promedio de putts por hoyo: 2.0."},
      // 100 * 1 / 8 = 12.5: halves go to the even neighbour.
      {{1, 8, 0, 9},
       "Calles en el golpe de salida: 1 de 8, 12 por ciento. Greens en regulación: 0 de 6, 0 por "
       "ciento. Promedio de putts por hoyo: 1.5."},
      {{0, 0, 6, 7},
       "Greens en regulación: 6 de 6, 100 por ciento. Promedio de putts por hoyo: 1.2."},
  };
  for (const Case& c : cases) {
    FlowHarness fresh;
    PlayFlow& flow = start_calm_round(fresh);
    play_out(flow.state(), {4, 3, 5, 4, 3, 4});
    set_stats(flow.state(), c.stats);
    fresh.speech.clear();
    flow.finish_round();
    const std::string& summary = fresh.speech.said.at(0).text;
    const std::string expected = "Estadísticas de la ronda. " + c.text;
    // Keeps the subtraction below from wrapping round when the summary is shorter than the
    // expected ending.
    ASSERT_GE(summary.size(), expected.size());
    EXPECT_EQ(summary.substr(summary.size() - expected.size()), expected);
    // The statistics must follow the last hole's entry directly. The strokes above are all par, so
    // that entry ends in (Par).
    EXPECT_NE(summary.find("(Par). " + expected), std::string::npos) << summary;
  }
}

TEST_F(CompletionTest, ResultTextAgainstPar) {
  EXPECT_NE(finish({4, 3, 5, 4, 3, 4}).find("Total: 23 golpes, igualando el par del campo. "),
            std::string::npos);
  // A harness of its own: the round just finished has stored its score and earned Pies secos,
  // which would not be told a second time.
  FlowHarness under;
  PlayFlow& flow = start_calm_round(under);
  // 21 strokes against 23, two under par, so Bajo par is earned as well.
  play_out(flow.state(), {3, 3, 4, 4, 3, 4});
  under.speech.clear();
  flow.finish_round();
  EXPECT_NE(under.speech.said.at(0).text.find("Total: 21 golpes, 2 bajo par. "), std::string::npos);
  std::vector<std::string> awards;
  // Runs to the end of the list, unlike awarded_after_summary, so the prompt is part of the
  // expected order: Pies secos, Bajo par, prompt.
  for (std::size_t i = 1; i < under.speech.said.size(); ++i) awards.push_back(under.speech.said[i].text);
  EXPECT_EQ(awards, (std::vector<std::string>{
                        achievement_text("Pies secos", "Terminar una ronda completa sin caer al agua."),
                        achievement_text("Bajo par", "Terminar una ronda completa bajo par."),
                        PLAY_ON}));
}

TEST_F(CompletionTest, ARoundThatFellInWaterIsNoPiesSecos) {
  PlayFlow& flow = start_calm_round(h);
  flow.state().fell_in_water = true;
  // 26 strokes, over par, so Bajo par is not earned either and the list of achievements must be
  // empty.
  play_out(flow.state(), {5, 5, 5, 4, 3, 4});
  h.speech.clear();
  flow.finish_round();
  EXPECT_TRUE(awarded_after_summary().empty());
  // With nothing earned the achievements file is not even created.
  EXPECT_FALSE(std::filesystem::exists(h.achievements_path()));
}

TEST_F(CompletionTest, BestRoundComparison) {
  // The best score is judged against earlier rounds on the same course. 24 is a best while only
  // Costa Brava's 20 is stored, 25 loses to a stored 24, another 24 only equals it, and 23 beats
  // it.
  struct Case {
    std::vector<StoredRound> history;
    std::vector<int> strokes;
    std::string best;
  } cases[] = {
      // Rounds on other courses do not count.
      {{{"costa_brava", 20}}, {4, 3, 5, 4, 3, 5}, "¡Es tu mejor resultado en este campo hasta ahora!"},
      {{{"campo_verde", 26}, {"campo_verde", 24}}, {4, 3, 5, 4, 4, 5},
       "Tu mejor resultado en este campo sigue siendo 24 golpes."},
      // An equal score is not a new best.
      {{{"campo_verde", 24}}, {4, 3, 5, 4, 3, 5},
       "Tu mejor resultado en este campo sigue siendo 24 golpes."},
      {{{"campo_verde", 24}}, {4, 3, 5, 4, 3, 4}, "¡Es tu mejor resultado en este campo hasta ahora!"},
  };
  for (const Case& c : cases) {
    FlowHarness fresh;
    fresh.write_history(c.history);
    PlayFlow& flow = start_calm_round(fresh);
    play_out(flow.state(), c.strokes);
    fresh.speech.clear();
    flow.finish_round();
    const std::string& summary = fresh.speech.said.at(0).text;
    // The full stop before and the space after pin the sentence as a whole, so it cannot match
    // inside a longer one.
    EXPECT_NE(summary.find(". " + c.best + " "), std::string::npos) << summary;
    EXPECT_EQ(load_history(fresh.history_path()).size(), c.history.size() + 1);
  }
}

TEST_F(CompletionTest, UnlockingIsToldForTheFirstNewlyUnlockedCourseOnly) {
  // A round on Campo Verde opens Costa Brava, and one on Costa Brava opens Sierra Alta. In these
  // cases explorador is expected once the history, with the round just played, holds both of those
  // courses, even when that round opens nothing new.
  struct Case {
    std::vector<StoredRound> history;
    const Course* course;
    std::string unlock;  // empty: nothing new
    bool explorador;
  } cases[] = {
      {{}, &COURSES[0], COSTA_BRAVA_UNLOCKED, false},
      {{{"campo_verde"}}, &COURSES[1],
       " ¡Desbloqueaste el campo Sierra Alta! Un campo de montaña, angosto y con bunkers "
       "exigentes.",
       true},
      {{{"campo_verde"}}, &COURSES[0], "", false},
      {{{"campo_verde"}, {"costa_brava"}}, &COURSES[2], "", true},
      // The Campo Verde rounds fell out of the history: its next round unlocks two at once.
      {{{"costa_brava"}}, &COURSES[0], COSTA_BRAVA_UNLOCKED, true},
  };
  for (const Case& c : cases) {
    FlowHarness fresh;
    fresh.write_history(c.history);
    PlayFlow& flow = start_calm_round(fresh, *c.course);
    play_out(flow.state(), {3, 3, 3, 3, 3, 3});  // better than any stored round
    fresh.speech.clear();
    flow.finish_round();
    const std::string& summary = fresh.speech.said.at(0).text;
    const std::string best = "hasta ahora!";
    // Worked out before the check that the text was found. If it was not, the value is
    // meaningless, but the ASSERT below ends the test before it is used.
    const std::size_t after_best = summary.find(best) + best.size();
    ASSERT_NE(summary.find(best), std::string::npos) << summary;
    // 9 is the length of " Hoyo 1: ". With an empty unlock text the card must follow the
    // best-round sentence at once, so any announcement that should not be there fails the
    // comparison.
    EXPECT_EQ(summary.substr(after_best, c.unlock.size() + 9), c.unlock + " Hoyo 1: ") << summary;
    EXPECT_EQ(flow.unlocked_achievements().contains("explorador"), c.explorador) << c.course->id;
  }
}

TEST_F(CompletionTest, JugadorConstanteWhenNineRoundsAreAlreadyStored) {
  // With 8 stored, this round is the ninth and earns nothing; with 9 it is the tenth. With 12 the
  // threshold is long past, and the achievement must still be given.
  for (std::size_t stored : {8u, 9u, 12u}) {
    FlowHarness fresh;
    fresh.write_history(std::vector<StoredRound>(stored, StoredRound{"sierra_alta", 30}));
    PlayFlow& flow = start_calm_round(fresh);
    play_out(flow.state(), {5, 5, 5, 5, 5, 5});
    flow.finish_round();
    EXPECT_EQ(flow.unlocked_achievements().contains("jugador_constante"), stored >= 9) << stored;
    if (stored >= 9) {
      const auto& said = fresh.speech.said;
      ASSERT_GE(said.size(), 2u);
      // Read from the end, since the speech log was not cleared: the prompt is last and Jugador
      // constante comes just before it, after the round's other achievements.
      EXPECT_EQ(said[said.size() - 2].text,
                achievement_text("Jugador constante", "Jugar diez rondas en total."));
      EXPECT_EQ(said.back().text, PLAY_ON);
    }
  }
}

TEST_F(CompletionTest, TheHistoryKeepsTheThirtyMostRecentRounds) {
  // A history that is already full: the new round has to push one out for the size to stay at 30.
  // The newest round goes at the end.
  h.write_history(std::vector<StoredRound>(30, StoredRound{"costa_brava", 30}));
  finish({4, 3, 5, 4, 3, 4});
  const History history = load_history(h.history_path());
  ASSERT_EQ(history.size(), 30u);
  EXPECT_EQ(history.back().course_id, "campo_verde");
}

// ---- Nothing earned is lost --------------------------------------------------------------------

class UnwritableDataTest : public ::testing::Test {
 protected:
  // A flow whose data files live in a folder that does not exist yet: nothing can be written.
  PlayFlow& flow() {
    // Built on first use, so that a test can first create the folder and have the flow start with
    // it present.
    if (!_flow) {
      _flow = std::make_unique<PlayFlow>(PlayFlowDeps{
          .audio = h.audio, .speech = h.speech, .clock = h.time, .scheduler = h.time,
          .view = h.view, .random = h.random,
          .history_path = folder() / "history.json",
          .achievements_path = folder() / "achievements.json",
          .local_date_time = [] { return std::string("2026-12-15T11:00:00"); }});
    }
    return *_flow;
  }
  std::filesystem::path folder() const { return h.dir.path() / "data"; }
  void play_round(const std::vector<int>& strokes) {
    // Starts the round directly on Campo Verde, without the menu. The same flow plays every round
    // of a test, which is what lets it carry rounds it could not store into the next one.
    flow().start_game(COURSES[0]);
    play_out(flow().state(), strokes);
    h.speech.clear();
    flow().finish_round();
  }
  FlowHarness h;
  // Declared after the harness so that it is destroyed first: the flow is built on the harness's
  // fakes and must not outlive them.
  std::unique_ptr<PlayFlow> _flow;
};

TEST_F(UnwritableDataTest, RoundsThatCannotBeStoredAreStoredAtTheNextRoundEnd) {
  flow().boot();
  h.time.advance(500);
  play_round({5, 3, 5, 4, 4, 4});  // 25
  std::string summary = h.speech.said.at(0).text;
  // Told as usual, but nothing is unlocked by a round the file does not hold.
  EXPECT_NE(summary.find("¡Es tu mejor resultado en este campo hasta ahora! Hoyo 1: 5"),
            std::string::npos) << summary;
  EXPECT_TRUE(flow().unlocked_achievements().contains("pies_secos"));
  // A failed save must not create the folder itself, or the rounds below would be stored too soon.
  EXPECT_FALSE(std::filesystem::exists(folder()));

  // Still no folder: the kept round counts as played, so it is the best to beat.
  play_round({5, 3, 5, 4, 4, 5});  // 26
  summary = h.speech.said.at(0).text;
  EXPECT_NE(summary.find("Tu mejor resultado en este campo sigue siendo 25 golpes. Hoyo 1: 5"),
            std::string::npos) << summary;

  // The folder appears between two rounds. Nothing is stored until the next round ends and saving
  // is tried again.
  std::filesystem::create_directory(folder());
  play_round({4, 3, 5, 4, 3, 5});  // 24
  // The kept rounds go in first, oldest first; the course they unlocked, never told until now,
  // is told with this round.
  summary = h.speech.said.at(0).text;
  EXPECT_NE(summary.find(std::string("Total: 24 golpes, 1 sobre par. ¡Es tu mejor resultado en "
                                     "este campo hasta ahora!") +
                         COSTA_BRAVA_UNLOCKED + " Hoyo 1: 4"),
            std::string::npos) << summary;
  const History history = load_history(folder() / "history.json");
  ASSERT_EQ(history.size(), 3u);
  // The order tells which rounds were kept: 25 and 26 from memory, then the 24 just played.
  EXPECT_EQ(history[0].total_strokes, 25);
  EXPECT_EQ(history[1].total_strokes, 26);
  EXPECT_EQ(history[2].total_strokes, 24);
  EXPECT_EQ(history[0].date, "2026-12-15T11:00:00");
  // The achievement earned while the folder was missing is stored now, and was told once.
  EXPECT_EQ(FlowHarness::read_file(folder() / "achievements.json"), "[\n  \"pies_secos\"\n]");
}

TEST_F(UnwritableDataTest, RoundsKeptUnstoredCountTowardsJugadorConstante) {
  std::filesystem::create_directory(folder());
  FlowHarness::write_file(folder() / "history.json", "[]");
  flow();  // built with the folder present; now take it away
  std::filesystem::remove_all(folder());
  // Ten rounds with no file to count them in, so the tenth is reached only if the rounds kept in
  // memory are counted.
  for (int round = 0; round < 10; ++round) play_round({5, 5, 5, 5, 5, 5});
  EXPECT_TRUE(flow().unlocked_achievements().contains("jugador_constante"));
}

TEST_F(UnwritableDataTest, ClosingTheWindowStoresWhatEarlierSavesCouldNot) {
  play_round({5, 3, 5, 4, 4, 4});  // 25, earns pies_secos; nothing can be written yet
  ASSERT_FALSE(std::filesystem::exists(folder()));

  std::filesystem::create_directory(folder());
  // Closing is enough to try the save again; no further round is played.
  flow().on_close();

  const History history = load_history(folder() / "history.json");
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].total_strokes, 25);
  EXPECT_TRUE(load_unlocked(folder() / "achievements.json").contains("pies_secos"));
}

TEST_F(UnwritableDataTest, ClosingWhileSavesStillFailLeavesNothingBehindAndDoesNotThrow) {
  play_round({5, 3, 5, 4, 4, 4});
  // An exception here would escape while the window is closing. The rounds stay unstored, and the
  // missing folder is not created.
  EXPECT_NO_THROW(flow().on_close());
  EXPECT_FALSE(std::filesystem::exists(folder()));
}

}  // namespace
}  // namespace brivelo::testing

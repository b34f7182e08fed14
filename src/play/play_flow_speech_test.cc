// What the player can follow by ear: the game's own announcements heard out rather than cut
// off (round start, the next hole, the sound school, the end of a round), the message history
// reviewed in every phase, and the keyboard forgotten when the window loses it. Heard-ness is
// measured on FakeSpeech's model voice, which cuts and queues as the speech service does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/clubs.h"
#include "game/courses.h"
#include "play/play_flow.h"
#include "play/testing/fakes.h"
#include "play/testing/shot_setup.h"

namespace brivelo::testing {
namespace {

const std::string ROUND_START = "Comienza una ronda nueva en Campo Verde, seis hoyos.";
const std::string HOLE_1 = "Hoyo 1, par 4, 320 metros.";
const std::string PROMPT = "Pulsa cualquier tecla para volver al menú principal.";

bool starts_with(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

// The index of the first heard utterance that begins with head (heard.size() when none).
std::size_t find_heard(const std::vector<FakeSpeech::Heard>& heard, const std::string& head) {
  for (std::size_t i = 0; i < heard.size(); ++i)
    if (starts_with(heard[i].text, head)) return i;
  return heard.size();
}

// ---- Round start ---------------------------------------------------------------------------

TEST(HeardOut, TheRoundAnnouncementIsHeardWholeBeforeHoleOneAndTheBeaconStartsAtOnce) {
  FlowHarness h;
  h.boot_ready();
  h.speech.clear();
  h.audio.clear();
  h.press(KEY_RETURN);  // a round on the only unlocked course
  ASSERT_EQ(h.speech.said.size(), 2u);
  EXPECT_TRUE(starts_with(h.speech.said[0].text, ROUND_START));
  EXPECT_TRUE(h.speech.said[0].interrupt);  // cuts the menu off
  EXPECT_TRUE(starts_with(h.speech.said[1].text, HOLE_1));
  EXPECT_FALSE(h.speech.said[1].interrupt);  // waits behind the round's announcement
  // The beacon's first pulse sounds in the same instant.
  ASSERT_FALSE(h.audio.of_kind("tone").empty());
  EXPECT_EQ(h.audio.of_kind("tone")[0].time, h.speech.said[0].time);
  EXPECT_TRUE(h.flow().beacon_pending());

  const auto heard = h.speech.heard();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_TRUE(heard[0].whole);
  EXPECT_TRUE(heard[1].whole);
  EXPECT_GT(heard[0].end - heard[0].start, 10.0);  // a long text, every word of it heard
  EXPECT_EQ(heard[1].start, heard[0].end);

  // A key still cuts both off at once.
  h.time.advance(1000);
  h.press(KEY_I);
  const auto after_key = h.speech.heard();
  EXPECT_FALSE(after_key[0].whole);
  EXPECT_FALSE(after_key[1].whole);
  EXPECT_EQ(after_key[1].end - after_key[1].start, 0.0);  // never began
  EXPECT_TRUE(h.speech.said.back().interrupt);
}

// ---- The next hole -------------------------------------------------------------------------

TEST(HeardOut, AHoleInOnesTwoNoticesAreHeardBeforeTheNextHole) {
  FlowHarness h;
  PlayFlow& flow = start_calm_round(h, COURSES[0], 1);  // hole 2: par 3, 150 m
  place_ball(flow, Lie::tee, 150.0, CLUBS[2]);
  strike(flow, 60.0 / 70.0, 0.0);  // the iron's 150 m, straight in
  h.time.advance(900);
  ASSERT_EQ(flow.phase(), Phase::holeComplete);
  h.speech.clear();
  h.time.advance(4200);  // result at 700 ms, the next hole at 4200 ms
  ASSERT_EQ(flow.phase(), Phase::idle);
  ASSERT_EQ(flow.state().hole_index, 2);
  ASSERT_EQ(h.speech.said.size(), 4u);
  EXPECT_EQ(h.speech.said[0].text, "Hoyo 2 completado en 1 golpes: ¡Águila!.");
  EXPECT_TRUE(starts_with(h.speech.said[1].text, "¡Logro desbloqueado! Primera Águila"));
  EXPECT_TRUE(starts_with(h.speech.said[2].text, "¡Logro desbloqueado! Hoyo en uno"));
  EXPECT_TRUE(starts_with(h.speech.said[3].text, "Hoyo 3, "));
  EXPECT_FALSE(h.speech.said[3].interrupt);
  EXPECT_TRUE(flow.beacon_pending());

  const auto heard = h.speech.heard();
  for (const auto& u : heard) EXPECT_TRUE(u.whole) << u.text;
  // The notices run well past 4200 ms; the next hole starts only when they are over.
  EXPECT_GT(heard[2].end, h.speech.said[3].time);
  EXPECT_EQ(heard[3].start, heard[2].end);
}

TEST(HeardOut, AKeyDuringTheNoticesStillInterruptsThem) {
  FlowHarness h;
  PlayFlow& flow = start_calm_round(h, COURSES[0], 1);
  place_ball(flow, Lie::tee, 150.0, CLUBS[2]);
  strike(flow, 60.0 / 70.0, 0.0);
  h.time.advance(900 + 4200);
  h.speech.clear();
  h.press(KEY_I);  // the full status, over the notices and the waiting hole announcement
  ASSERT_EQ(h.speech.said.size(), 1u);
  EXPECT_TRUE(h.speech.said[0].interrupt);
}

// ---- Sound school --------------------------------------------------------------------------

TEST(HeardOut, TheSchoolsFirstLessonWaitsBehindItsIntroduction) {
  FlowHarness h;
  h.boot_ready();
  for (int i = 0; i < 3; ++i) h.press(KEY_DOWN);
  h.speech.clear();
  h.press(KEY_RETURN);
  h.time.advance(400);
  ASSERT_EQ(h.speech.said.size(), 2u);
  EXPECT_TRUE(starts_with(h.speech.said[0].text, "Aprender los sonidos del juego."));
  EXPECT_TRUE(h.speech.said[0].interrupt);
  EXPECT_TRUE(starts_with(h.speech.said[1].text, "1 de 13. "));
  EXPECT_FALSE(h.speech.said[1].interrupt);
  const auto heard = h.speech.heard();
  EXPECT_TRUE(heard[0].whole);
  EXPECT_TRUE(heard[1].whole);
  // Later lessons, chosen by the player, interrupt as before.
  h.press(KEY_DOWN);
  EXPECT_TRUE(starts_with(h.speech.last(), "2 de 13. "));
  EXPECT_TRUE(h.speech.said.back().interrupt);
}

// ---- The round's end -----------------------------------------------------------------------

// Plays the last hole of a round of pars into the cup and lets the round end.
PlayFlow& finish_a_round(FlowHarness& h) {
  PlayFlow& flow = start_calm_round(h, COURSES[0], 5);
  GameState& s = flow.state();
  for (int i = 0; i < 5; ++i) {
    s.scorecard.push_back({s.holes[i].number, s.holes[i].par, s.holes[i].par, "Par"});
    s.total_strokes += s.holes[i].par;
  }
  place_ball(flow, Lie::green, 9.0, CLUBS[5], 0, 3);
  strike(flow, 0.5, 0.0);
  h.time.advance(500 + 4200);
  EXPECT_EQ(flow.phase(), Phase::roundComplete);
  return flow;
}

TEST(RoundEnd, TheAchievementsAreHeardBeforeThePromptToLeave) {
  FlowHarness h;
  finish_a_round(h);
  std::vector<std::string> tail;
  for (const Utterance& u : h.speech.said)
    if (u.time == h.time.now()) tail.push_back(u.text);
  ASSERT_EQ(tail.size(), 3u);
  EXPECT_TRUE(starts_with(tail[0], "Ronda terminada en Campo Verde."));
  EXPECT_EQ(tail[0].find("Pulsa cualquier tecla"), std::string::npos);
  EXPECT_TRUE(starts_with(tail[1], "¡Logro desbloqueado! Pies secos"));
  EXPECT_EQ(tail[2], PROMPT);
  EXPECT_FALSE(h.speech.said.back().interrupt);
  const auto heard = h.speech.heard();
  const std::size_t prompt = find_heard(heard, PROMPT);
  ASSERT_LT(prompt, heard.size());
  EXPECT_TRUE(heard[prompt - 1].whole);  // the achievement, over before the prompt begins
  EXPECT_EQ(heard[prompt].start, heard[prompt - 1].end);
}

TEST(RoundEnd, ALoneModifierKeepsTheSummaryAndAnyOtherKeyLeaves) {
  for (int modifier : {KEY_SHIFT, KEY_CONTROL, KEY_ALT, KEY_WINDOWS_LEFT, KEY_WINDOWS_RIGHT,
                       KEY_CAPITAL, KEY_NUMLOCK, KEY_SCROLL}) {
    FlowHarness h;
    PlayFlow& flow = finish_a_round(h);
    const std::size_t said = h.speech.said.size();
    h.press(modifier);
    EXPECT_EQ(flow.phase(), Phase::roundComplete) << modifier;
    EXPECT_EQ(h.speech.said.size(), said) << modifier;  // nothing cut off
    // Alt+Tab: Alt held, then the window loses the keyboard; on return any key still leaves.
    h.hold(modifier);
    flow.on_focus_lost();
    h.press(KEY_SPACE);
    EXPECT_EQ(flow.phase(), Phase::menu) << modifier;
    EXPECT_EQ(h.speech.last(), "Jugar una ronda nueva");
  }
}

TEST(RoundEnd, TheHistoryKeysWalkTheSummaryAndStayInTheRoundsEnd) {
  FlowHarness h;
  PlayFlow& flow = finish_a_round(h);
  const std::deque<std::string> kept = flow.messages().messages();
  const std::size_t n = kept.size();
  ASSERT_GE(n, 4u);
  const std::string summary = kept[n - 3];
  const std::string notice = kept[n - 2];
  ASSERT_TRUE(starts_with(summary, "Ronda terminada en "));
  ASSERT_EQ(kept[n - 1], PROMPT);

  const auto again = [](const std::string& text) { return std::string(REVIEW_PREFIX) + text; };
  struct Step {
    int key;
    std::string heard;
  } steps[] = {
      {KEY_PAGEUP, again(notice)},
      {KEY_PAGEUP, again(summary)},
      {KEY_PAGEDOWN, again(notice)},
      {KEY_PAGEDOWN, again(PROMPT)},
      {KEY_PAGEDOWN, "Fin del historial."},
      {KEY_P, again(kept.front())},
      {KEY_PAGEUP, "Principio del historial."},
      {KEY_PAGEDOWN, again(kept[1])},
      {KEY_U, again(PROMPT)},
      {KEY_PAGEUP, again(notice)},
      {KEY_PAGEUP, again(summary)},
  };
  for (const Step& step : steps) {
    const std::size_t before = h.speech.said.size();
    h.press(step.key);
    ASSERT_EQ(h.speech.said.size(), before + 1) << step.key;
    EXPECT_EQ(h.speech.last(), step.heard) << step.key;
    EXPECT_TRUE(h.speech.said.back().interrupt);
    EXPECT_EQ(flow.phase(), Phase::roundComplete);
  }
  // The review itself was never kept.
  EXPECT_EQ(flow.messages().messages(), kept);
  EXPECT_TRUE(starts_with(h.speech.heard().back().text, again("Ronda terminada en ")));
  EXPECT_TRUE(h.speech.heard().back().whole);

  // A message from the game sends the review back to the newest: F1's controls, then one older
  // is the prompt again.
  h.press(KEY_F1);
  h.press(KEY_PAGEUP);
  EXPECT_EQ(h.speech.last(), again(PROMPT));
  EXPECT_EQ(flow.phase(), Phase::roundComplete);
}

// ---- Every phase ---------------------------------------------------------------------------

class FrontEndKeysInEveryPhase : public ::testing::TestWithParam<Phase> {};

TEST_P(FrontEndKeysInEveryPhase, SpeakAndLeaveThePhaseAlone) {
  FlowHarness h;
  h.boot_ready();
  h.press(KEY_H);  // a second message to review
  PlayFlowPeer::set_phase(h.flow(), GetParam());
  struct Step {
    int key;
    std::string heard;
  } steps[] = {
      {KEY_PAGEUP, "Mensaje anterior: Menú principal. Usa flecha arriba y flecha abajo para "
                   "moverte, y Enter o espacio para elegir. Jugar una ronda nueva"},
      {KEY_U, "Mensaje anterior: " + std::string(CONTROLS_TEXT)},
      {KEY_PAGEDOWN, "Fin del historial."},
      {KEY_P, "Mensaje anterior: Menú principal. Usa flecha arriba y flecha abajo para moverte, "
              "y Enter o espacio para elegir. Jugar una ronda nueva"},
      {KEY_F2, std::string(SPEECH_KEYS_TEXT)},
      {KEY_F6, "Velocidad de voz: 6 de 10."},
      {KEY_F7, "Volumen de voz: 9 de 10."},
      {KEY_F9, "Volumen de los sonidos: 90 por ciento."},
  };
  for (const Step& step : steps) {
    h.press(step.key);
    EXPECT_EQ(h.speech.last(), step.heard) << step.key;
    EXPECT_TRUE(h.speech.said.back().interrupt);
    EXPECT_EQ(h.flow().phase(), GetParam()) << step.key;
  }
}

INSTANTIATE_TEST_SUITE_P(AllPhases, FrontEndKeysInEveryPhase,
                         ::testing::Values(Phase::menu, Phase::courseselect, Phase::soundschool,
                                           Phase::idle, Phase::charging, Phase::timing,
                                           Phase::resolving, Phase::holeComplete,
                                           Phase::roundComplete, Phase::calibration),
                         [](const auto& info) { return std::string(phase_id(info.param)); });

TEST(History, RepeatedMessagesInARowAreKeptOnce) {
  FlowHarness h;
  h.boot_ready();
  const std::size_t before = h.flow().messages().messages().size();
  h.press(KEY_H);
  h.press(KEY_H);
  h.press(KEY_F1);  // the same controls text a third time
  EXPECT_EQ(h.flow().messages().messages().size(), before + 1);
  h.press(KEY_DOWN);
  h.press(KEY_H);
  EXPECT_EQ(h.flow().messages().messages().size(), before + 3);
  EXPECT_EQ(h.speech.said.size(), before + 5);  // every one was spoken all the same
}

// ---- Focus ---------------------------------------------------------------------------------

TEST(Focus, LosingTheKeyboardForgetsAHeldSpace) {
  FlowHarness h;
  h.boot_ready();
  h.press(KEY_RETURN);  // a round: idle on hole 1
  h.hold(KEY_SPACE);
  ASSERT_EQ(h.flow().phase(), Phase::charging);
  // Without a key-up the next key-down of Space is an auto-repeat and does nothing...
  h.hold(KEY_SPACE);
  EXPECT_EQ(h.flow().phase(), Phase::charging);
  // ...but once the window has lost the keyboard, Space's key-up can never come: forgotten.
  h.flow().on_focus_lost();
  EXPECT_EQ(h.flow().keys_held(), 0u);
  h.time.advance(300);
  h.hold(KEY_SPACE);
  EXPECT_EQ(h.flow().phase(), Phase::timing);
  // Keys held on the raw code go too.
  h.hold(KEY_LEFT, 113);
  h.flow().on_focus_lost();
  EXPECT_EQ(h.flow().keys_held(), 0u);
}

}  // namespace
}  // namespace brivelo::testing

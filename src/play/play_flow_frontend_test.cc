// The key front end (input gate, repeat guard, F1, the end-of-round key), the status labels
// and the lifetime of the flow's timers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "play/play_flow.h"
#include "play/testing/fakes.h"

namespace brivelo {
namespace {

using testing::FlowHarness;

const std::string MENU_WITH_INTRO =
    "Menú principal. Usa flecha arriba y flecha abajo para moverte, y Enter o espacio para "
    "elegir. Jugar una ronda nueva";

TEST(FrontEnd, BootSpeaksTheMenuWithItsIntroAndStartsTheMusic) {
  FlowHarness h;
  h.flow().boot();
  ASSERT_EQ(h.speech.said.size(), 1u);
  EXPECT_EQ(h.speech.said[0].text, MENU_WITH_INTRO);
  EXPECT_TRUE(h.speech.said[0].interrupt);
  EXPECT_EQ(h.audio.count("start_menu_music"), 1u);
  EXPECT_EQ(h.flow().phase(), Phase::menu);
  EXPECT_EQ(h.flow().mode(), Mode::round);
}

TEST(FrontEnd, LabelsShowTheDashUntilBootThenTheUnplayedFirstCourse) {
  FlowHarness h;
  h.flow();
  for (const auto& [key, value] : h.view.labels) EXPECT_EQ(value, "\u2014") << key;
  h.flow().boot();
  EXPECT_EQ(h.view.label("hole"), "1 de 6");
  EXPECT_EQ(h.view.label("par"), "4");
  EXPECT_EQ(h.view.label("strokes"), "0");
  EXPECT_EQ(h.view.label("total"), "0");
  EXPECT_EQ(h.view.label("distance"), "0 m");
  EXPECT_EQ(h.view.label("club"), "\u2014");
  EXPECT_EQ(h.view.label("aim"), "recta hacia la bandera");
  EXPECT_EQ(h.view.label("wind"), "calma");
  EXPECT_EQ(h.view.label("lie"), "Tee de salida");
  EXPECT_EQ(h.view.label("phase"), "Menú principal");
  EXPECT_TRUE(h.view.bad_keys.empty());
}

TEST(FrontEnd, KeysBeforeTheGateOpensAreIgnoredAndNotHeld) {
  FlowHarness h;
  h.flow().boot();
  h.time.advance(499);
  h.press(KEY_DOWN);
  h.hold(KEY_UP);  // still down when the gate opens
  EXPECT_EQ(h.speech.said.size(), 1u);
  EXPECT_EQ(h.flow().menu_index(), 0);
  EXPECT_EQ(h.flow().keys_held(), 0u);
  EXPECT_FALSE(h.flow().input_ready());

  h.time.advance(1);
  EXPECT_TRUE(h.flow().input_ready());
  h.press(KEY_DOWN);
  EXPECT_EQ(h.speech.last(), "Modo práctica");
  // The key held through the gate acts at its first auto-repeat after the opening, once.
  h.hold(KEY_UP);
  h.hold(KEY_UP);
  h.hold(KEY_UP);
  EXPECT_EQ(h.flow().menu_index(), 0);
  EXPECT_EQ(h.speech.last(), "Jugar una ronda nueva");
  EXPECT_EQ(h.speech.said.size(), 3u);
}

TEST(FrontEnd, AHeldKeyActsOnceAndTwoHeldKeysActOnceEach) {
  FlowHarness h;
  h.boot_ready();
  for (int i = 0; i < 5; ++i) h.hold(KEY_DOWN);  // auto-repeat
  EXPECT_EQ(h.flow().menu_index(), 1);
  for (int i = 0; i < 5; ++i) h.hold(KEY_H);  // a second key held together with the first
  EXPECT_EQ(h.speech.said.size(), 3u);
  h.release(KEY_DOWN);
  h.release(KEY_H);
  h.press(KEY_DOWN);
  EXPECT_EQ(h.flow().menu_index(), 2);
}

TEST(FrontEnd, AKeyReleasedElsewhereStaysHeldUntilAFurtherRelease) {
  FlowHarness h;
  h.boot_ready();
  h.hold(KEY_DOWN);  // its key-up went to another window
  h.hold(KEY_DOWN);  // the next press looks like a repeat
  EXPECT_EQ(h.flow().menu_index(), 1);
  h.press(KEY_DOWN);  // this release frees it ...
  h.press(KEY_DOWN);  // ... so this press acts
  EXPECT_EQ(h.flow().menu_index(), 2);
}

// The keypad 0 goes down as WXK_NUMPAD0 and may come up as WXK_NUMPAD_INSERT when NumLock
// changed in between; the raw hardware code is the same on both, so the key is released.
TEST(FrontEnd, AKeyUpWithAnotherKeyCodeReleasesByTheRawCode) {
  FlowHarness h;
  h.boot_ready();
  constexpr std::uint32_t KEYPAD0_RAW = 90;
  h.hold(KEY_NUMPAD0, KEYPAD0_RAW);
  EXPECT_EQ(h.flow().keys_held(), 1u);
  h.release(KEY_NUMPAD_INSERT, KEYPAD0_RAW);
  EXPECT_EQ(h.flow().keys_held(), 0u);

  // The same for a key that acts: a menu move released under another code moves again.
  constexpr std::uint32_t DOWN_RAW = 116;
  h.hold(KEY_DOWN, DOWN_RAW);
  h.release(KEY_NUMPAD_INSERT, DOWN_RAW);
  h.hold(KEY_DOWN, DOWN_RAW);
  EXPECT_EQ(h.flow().menu_index(), 2);
}

TEST(FrontEnd, AKeyUpCountsEvenBeforeTheGateOpens) {
  FlowHarness h;
  h.boot_ready();
  h.hold(KEY_DOWN);
  EXPECT_EQ(h.flow().keys_held(), 1u);
  h.release(KEY_DOWN);
  EXPECT_EQ(h.flow().keys_held(), 0u);
}

class F1InEveryPhase : public ::testing::TestWithParam<Phase> {};

TEST_P(F1InEveryPhase, SpeaksTheControlsAndLeavesThePhaseAlone) {
  FlowHarness h;
  h.boot_ready();
  PlayFlowPeer::set_phase(h.flow(), GetParam());
  h.speech.clear();
  h.press(KEY_F1);
  ASSERT_EQ(h.speech.said.size(), 1u);
  EXPECT_EQ(h.speech.said[0].text, CONTROLS_TEXT);
  EXPECT_TRUE(h.speech.said[0].interrupt);
  EXPECT_EQ(h.flow().phase(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(AllPhases, F1InEveryPhase,
                         ::testing::Values(Phase::menu, Phase::courseselect, Phase::soundschool,
                                           Phase::idle, Phase::charging, Phase::timing,
                                           Phase::resolving, Phase::holeComplete,
                                           Phase::roundComplete, Phase::calibration),
                         [](const auto& info) { return std::string(phase_id(info.param)); });

class SoundOutputLostInEveryPhase : public ::testing::TestWithParam<Phase> {};

TEST_P(SoundOutputLostInEveryPhase, IsQueuedBehindTheSpeechAndLeavesThePhaseAlone) {
  FlowHarness h;
  h.boot_ready();
  PlayFlowPeer::set_phase(h.flow(), GetParam());
  h.speech.clear();
  h.flow().on_sound_output_lost();
  ASSERT_EQ(h.speech.said.size(), 1u);
  EXPECT_EQ(h.speech.said[0].text,
            "Se perdió la salida de sonido; se recuperará en cuanto vuelva.");
  EXPECT_FALSE(h.speech.said[0].interrupt);
  EXPECT_EQ(h.flow().phase(), GetParam());
  // Keys work as before.
  h.press(KEY_F1);
  EXPECT_EQ(h.speech.last(), CONTROLS_TEXT);
  EXPECT_EQ(h.flow().phase(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(AllPhases, SoundOutputLostInEveryPhase,
                         ::testing::Values(Phase::menu, Phase::soundschool, Phase::idle,
                                           Phase::charging, Phase::roundComplete),
                         [](const auto& info) { return std::string(phase_id(info.param)); });

// A start without any sound output: the shell learns it shortly after boot (its first check of
// the device) and the player hears it once, whole, after the menu's introduction; the menu music
// stays asked for (the engine starts it when a device opens), and the menu answers keys.
TEST(SoundOutputMissingAtStart, IsHeardAfterTheIntroductionAndTheMenuGoesOn) {
  FlowHarness h;
  h.flow().boot();
  h.time.advance(400);
  h.flow().on_sound_output_missing();
  const auto heard = h.speech.heard();
  ASSERT_GE(heard.size(), 2u);
  EXPECT_TRUE(heard.front().text.starts_with("Menú principal.")) << heard.front().text;
  EXPECT_EQ(heard.back().text,
            "Todavía no hay salida de sonido; el sonido empezará en cuanto aparezca.");
  EXPECT_FALSE(h.speech.said.back().interrupt);
  for (const auto& u : heard) EXPECT_TRUE(u.whole) << u.text;
  EXPECT_TRUE(h.audio.menu_music_playing());
  h.time.advance(500);
  h.press(KEY_DOWN);
  EXPECT_EQ(h.flow().phase(), Phase::menu);
  EXPECT_NE(h.speech.last(), SOUND_OUTPUT_MISSING_TEXT);
}

class AnyKeyAfterTheRound : public ::testing::TestWithParam<int> {};

TEST_P(AnyKeyAfterTheRound, ReturnsToTheMenuWithoutTheIntro) {
  FlowHarness h;
  h.boot_ready();
  h.press(KEY_RETURN);  // a round on the only unlocked course
  PlayFlowPeer::set_phase(h.flow(), Phase::roundComplete);
  h.speech.clear();
  h.press(GetParam());
  ASSERT_EQ(h.speech.said.size(), 1u);
  EXPECT_EQ(h.speech.said[0].text, "Jugar una ronda nueva");
  EXPECT_TRUE(h.speech.said[0].interrupt);
  EXPECT_EQ(h.flow().phase(), Phase::menu);
  EXPECT_EQ(h.view.label("phase"), "Menú principal");
}

INSTANTIATE_TEST_SUITE_P(Keys, AnyKeyAfterTheRound,
                         ::testing::Values(KEY_SPACE, KEY_ESCAPE, KEY_RETURN, 'Q',
                                           KEY_0));

TEST(Labels, PhaseNamesCoverEveryPhase) {
  const std::pair<Phase, const char*> expected[] = {
      {Phase::menu, "Menú principal"},          {Phase::courseselect, "Eligiendo campo"},
      {Phase::soundschool, "Aprendiendo los sonidos"}, {Phase::idle, "Listo para jugar"},
      {Phase::charging, "Cargando potencia"},   {Phase::timing, "Sincronizando el golpe"},
      {Phase::resolving, "Bola en el aire"},    {Phase::holeComplete, "Hoyo completado"},
      {Phase::roundComplete, "Ronda terminada"},
      {Phase::calibration, "Calibrando el golpe"},
  };
  for (const auto& [phase, text] : expected) EXPECT_EQ(phase_name(phase), text);
}

TEST(Labels, DistanceRoundsHalvesToEven) {
  const std::pair<double, const char*> cases[] = {
      {2.5, "2 m"}, {3.5, "4 m"}, {0.4, "0 m"}, {319.6, "320 m"}};
  for (const auto& [metres, shown] : cases) {
    FlowHarness h;
    h.boot_ready();
    h.press(KEY_RETURN);
    h.flow().state().distance_remaining = metres;
    h.press(KEY_0);  // refreshes the labels
    EXPECT_EQ(h.view.label("distance"), shown) << metres;
  }
}

TEST(Labels, ARoundShowsItsHoleAndLeavingPracticeShowsTheRoundAgain) {
  FlowHarness h;
  h.boot_ready();
  h.press(KEY_RETURN);
  EXPECT_EQ(h.view.label("club"), "Driver");
  EXPECT_EQ(h.view.label("distance"), "320 m");
  EXPECT_EQ(h.view.label("phase"), "Listo para jugar");
  h.press(KEY_ESCAPE);
  EXPECT_EQ(h.view.label("hole"), "1 de 6");
  EXPECT_EQ(h.view.label("club"), "Driver");  // the abandoned round stays on the labels
  EXPECT_EQ(h.view.label("phase"), "Menú principal");
}

TEST(Lifetime, CloseStopsTheBeacon) {
  FlowHarness h;
  h.boot_ready();
  h.press(KEY_RETURN);
  ASSERT_TRUE(h.flow().beacon_pending());
  h.flow().on_close();
  EXPECT_FALSE(h.flow().beacon_pending());
  std::size_t tones = h.audio.count("tone");
  h.time.advance(10000);
  EXPECT_EQ(h.audio.count("tone"), tones);
}

TEST(Lifetime, DestroyingTheFlowCancelsItsPendingTimers) {
  testing::SimTime time;
  testing::FakeAudio audio(time);
  testing::FakeSpeech speech(time);
  testing::FakeView view;
  testing::FixedDraws random;
  testing::TempDir dir;
  {
    PlayFlow flow(PlayFlowDeps{.audio = audio, .speech = speech, .clock = time,
                               .scheduler = time, .view = view, .random = random,
                               .history_path = dir.path() / "h.json",
                               .achievements_path = dir.path() / "a.json"});
    flow.boot();  // the input gate is pending
    time.advance(500);
    for (int row = 0; row < 3; ++row) flow.menu_move(+1);
    flow.menu_activate();  // sound school: its first lesson is pending
    EXPECT_GT(time.pending(), 0u);
  }
  EXPECT_EQ(time.pending(), 0u);
  time.advance(5000);  // nothing left to call into the destroyed flow
}

}  // namespace
}  // namespace brivelo

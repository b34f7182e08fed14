// The hole keys: full status, club and aim in a round and on the range, mute, leaving, and the
// flag beacon's side and pace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "play/play_flow.h"
#include "play/testing/fakes.h"

namespace brivelo {
namespace {

using testing::AudioCall;
using testing::FlowHarness;

// Boots and starts a round on Campo Verde (the only unlocked course): hole 1, 320 m, Driver,
// wind 12 km/h a favor, no rain, normal greens.
void start_round(FlowHarness& h) {
  // boot_ready returns with the input gate already open; before that the Enter below would be
  // ignored.
  h.boot_ready();
  h.press(KEY_RETURN);
  // A fatal assertion is only allowed in a function returning void, so the harness comes in by
  // reference and is not returned.
  ASSERT_EQ(h.flow().phase(), Phase::idle);
}

// One Down moves from the new round to the practice row. Both checks are needed, because a round
// also rests in idle and only the mode tells the two apart.
void enter_practice(FlowHarness& h) {
  h.boot_ready();
  h.press(KEY_DOWN);
  h.press(KEY_RETURN);
  ASSERT_EQ(h.flow().mode(), Mode::practice);
  ASSERT_EQ(h.flow().phase(), Phase::idle);
}

// The beacon is recognised by its starting pitch. An aim click cannot be mistaken for it, since it
// tops out at 500 + 4 * 45 = 680 Hz.
std::vector<AudioCall> beacon_pulses(const FlowHarness& h) {
  std::vector<AudioCall> out;
  for (const AudioCall& c : h.audio.of_kind("tone"))
    if (c.tone.freq == 1000.0) out.push_back(c);
  return out;
}

// The waveform sets the aim click apart from the beacon, which is a sine; the pitch would not
// serve, as it changes with the angle.
std::vector<AudioCall> aim_tones(const FlowHarness& h) {
  std::vector<AudioCall> out;
  for (const AudioCall& c : h.audio.of_kind("tone"))
    if (c.tone.wave == "triangle") out.push_back(c);
  return out;
}

// ---- Club ----------------------------------------------------------------------------------------

TEST(Club, FromTheTeeARoundCyclesTheFiveTeeClubsAfterTheSuggestion) {
  FlowHarness h;
  start_round(h);
  h.speech.clear();
  // The hole suggests the Driver, so the first press gives the club after it and the fifth comes
  // round to the Driver again. The Putter is not offered from the tee.
  for (int i = 0; i < 5; ++i) h.press(KEY_C);
  EXPECT_EQ(h.speech.texts(),
            (std::vector<std::string>{"Palo: Madera 3, entre 150 y 195 metros.",
                                      "Palo: Hierro, entre 90 y 160 metros.",
                                      "Palo: Hierro corto, entre 50 y 95 metros.",
                                      "Palo: Approach, entre 15 y 55 metros.",
                                      "Palo: Driver, entre 190 y 230 metros."}));
  // Each description cuts off the one before, so quick presses do not build up a queue of clubs.
  for (const auto& u : h.speech.said) EXPECT_TRUE(u.interrupt);
  EXPECT_EQ(h.view.label("club"), "Driver");
  h.press(KEY_C);
  EXPECT_EQ(h.view.label("club"), "Madera 3");
  EXPECT_EQ(h.flow().state().club->id, "wood3");
}

TEST(Club, OnTheGreenOnlyThePutterIsAllowed) {
  FlowHarness h;
  start_round(h);
  // Sets the lie and the club by hand instead of playing up to the green. Both are needed: index 5
  // is the Putter, the club that goes with this lie.
  h.flow().state().lie = Lie::green;
  h.flow().state().club = &CLUBS[5];
  h.press(KEY_C);
  // The state reports no change of club, which selects this sentence instead of the range text.
  // The lie's name is \"Green\" on its own and is lowercased here.
  EXPECT_EQ(h.speech.last(), "Solo puedes usar Putter desde green.");
  EXPECT_EQ(h.flow().state().club->id, "putter");
  EXPECT_EQ(h.view.label("club"), "Putter");
}

TEST(Club, OnTheRangeAllSixClubsCycleInTableOrder) {
  FlowHarness h;
  enter_practice(h);
  EXPECT_EQ(h.flow().practice_club().id, "driver");
  h.speech.clear();
  // Practice walks the club table itself and asks no lie, so the Putter appears and it takes six
  // presses, not five, to return to the Driver.
  for (int i = 0; i < 6; ++i) h.press(KEY_C);
  EXPECT_EQ(h.speech.texts(),
            (std::vector<std::string>{"Palo: Madera 3, entre 150 y 195 metros.",
                                      "Palo: Hierro, entre 90 y 160 metros.",
                                      "Palo: Hierro corto, entre 50 y 95 metros.",
                                      "Palo: Approach, entre 15 y 55 metros.",
                                      "Palo: Putter, entre 0 y 18 metros.",
                                      "Palo: Driver, entre 190 y 230 metros."}));
  h.press(KEY_C);
  EXPECT_EQ(h.view.label("club"), "Madera 3");
  // On the range the hole label carries the mode's name in place of a hole number.
  EXPECT_EQ(h.view.label("hole"), "Modo práctica");
}

// ---- Aim -----------------------------------------------------------------------------------------

class AimInBothModes : public ::testing::TestWithParam<Mode> {
 protected:
  void enter(FlowHarness& h) {
    if (GetParam() == Mode::practice) {
      enter_practice(h);
    } else {
      start_round(h);
    }
  }
  // The two modes keep separate aims, one in the flow and one in the round's state, so the tests
  // must read the one that the keys changed.
  int aim(FlowHarness& h) {
    return GetParam() == Mode::practice ? h.flow().practice_aim() : h.flow().state().aim_offset;
  }
};

TEST_P(AimInBothModes, RightTenTimesReaches45OnTheNinthAndRepeatsOnTheTenth) {
  FlowHarness h;
  enter(h);
  h.audio.clear();
  h.speech.clear();
  // Ten steps of 5 degrees would make 50; the ninth reaches the limit of 45 and the tenth stays
  // there, yet still clicks and speaks.
  for (int i = 0; i < 10; ++i) h.press(KEY_RIGHT);
  EXPECT_EQ(aim(h), 45);
  auto tones = aim_tones(h);
  ASSERT_EQ(tones.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    // For i = 0 this is 5 degrees, giving 520 Hz and a pan of 5/45. For i = 8 and i = 9 it is 45,
    // giving 680 Hz and a pan of 1, fully right.
    int deg = std::min(5 * (i + 1), 45);
    EXPECT_DOUBLE_EQ(tones[i].tone.freq, 500.0 + 4.0 * deg) << i;
    // The click holds one pitch, so no end frequency is set, unlike the falling beacon.
    EXPECT_FALSE(tones[i].tone.freq_end.has_value());
    EXPECT_DOUBLE_EQ(tones[i].tone.duration, 0.08);
    EXPECT_DOUBLE_EQ(tones[i].tone.pan, deg / 45.0);
    EXPECT_DOUBLE_EQ(tones[i].tone.gain, 0.18);
  }
  ASSERT_EQ(h.speech.said.size(), 10u);
  EXPECT_EQ(h.speech.said[0].text, "Puntería: 5 grados a la derecha.");
  EXPECT_EQ(h.speech.said[8].text, "Puntería: 45 grados a la derecha.");
  EXPECT_EQ(h.speech.said[9].text, "Puntería: 45 grados a la derecha.");
  EXPECT_EQ(h.view.label("aim"), "45 grados a la derecha");
}

TEST_P(AimInBothModes, LeftClampsAt45AndTheToneSoundsOnTheLeft) {
  FlowHarness h;
  enter(h);
  // Twelve steps ask for -60 degrees and the clamp holds -45. The pitch depends on the size of the
  // angle alone, so it is 680 Hz as on the right; only the pan changes sign.
  for (int i = 0; i < 12; ++i) h.press(KEY_LEFT);
  EXPECT_EQ(aim(h), -45);
  EXPECT_EQ(h.speech.last(), "Puntería: 45 grados a la izquierda.");
  AudioCall last = aim_tones(h).back();
  EXPECT_DOUBLE_EQ(last.tone.pan, -1.0);
  EXPECT_DOUBLE_EQ(last.tone.freq, 680.0);
}

TEST_P(AimInBothModes, ZeroStraightensWithoutATone) {
  FlowHarness h;
  enter(h);
  h.press(KEY_LEFT);
  h.press(KEY_LEFT);
  // Counted after the two aim clicks, so an equal count later shows that straightening added none.
  std::size_t tones = aim_tones(h).size();
  h.press(KEY_NUMPAD0);  // the keypad's 0 is not the aim key
  EXPECT_EQ(aim(h), -10);
  h.press(KEY_0);
  EXPECT_EQ(aim(h), 0);
  EXPECT_EQ(aim_tones(h).size(), tones);
  EXPECT_EQ(h.speech.last(), GetParam() == Mode::practice ? "Puntería recta."
                                                          : "Puntería recta hacia la bandera.");
  // The spoken words differ between the modes, but the label reads the same in both.
  EXPECT_EQ(h.view.label("aim"), "recta hacia la bandera");
}

// M silences the ambience only: the aim tone, the beacon and the swing's tones still sound, so a
// hole can still be played by ear; the words stay as they were.
TEST_P(AimInBothModes, MuteSilencesOnlyTheAmbienceAndEveryCueStillSounds) {
  FlowHarness h;
  enter(h);
  h.press(KEY_M);
  EXPECT_TRUE(h.audio.muted());
  EXPECT_EQ(h.speech.last(), "Ambiente silenciado.");
  EXPECT_TRUE(h.speech.said.back().interrupt);
  h.audio.clear();
  h.press(KEY_RIGHT);
  // In a round at 320 metres the beacon sounds every 2200 ms, so five seconds hold the click and
  // at least one pulse. On the range the click is alone, hence the two limits below.
  h.time.advance(5000);
  EXPECT_EQ(h.speech.last(), "Puntería: 5 grados a la derecha.");
  std::size_t tones = 0;
  for (const AudioCall& c : h.audio.heard()) tones += c.kind == "tone" ? 1 : 0;
  EXPECT_GE(tones, GetParam() == Mode::round ? 2u : 1u) << "the aim tone (and the beacon in a round)";
  h.audio.clear();
  h.press(KEY_SPACE);  // the power tone
  h.time.advance(400);
  EXPECT_FALSE(h.audio.of_kind("tone").empty()) << "no power tone while muted";
  // Space acts by phase: the first press starts the charge, this one locks the power and the next
  // one takes the swing. The time between them lets the simulated clock run as in a real shot.
  h.press(KEY_SPACE);
  h.time.advance(400);
  h.press(KEY_SPACE);
  EXPECT_FALSE(h.audio.of_kind("one_shot").empty()) << "no swing while muted";
}

TEST_P(AimInBothModes, UnmuteSpeaksAndBringsTheAmbienceBack) {
  FlowHarness h;
  enter(h);
  h.press(KEY_M);
  h.press(KEY_M);
  EXPECT_FALSE(h.audio.muted());
  EXPECT_EQ(h.speech.last(), "Ambiente activado.");
  // Both presses go through the same toggle, and the log was not cleared since boot, so two is the
  // total.
  EXPECT_EQ(h.audio.count("toggle_mute"), 2u);
}

// The lambda turns the mode into a readable suffix for the test name, which may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Modes, AimInBothModes, ::testing::Values(Mode::round, Mode::practice),
                         [](const auto& info) {
                           return std::string(info.param == Mode::round ? "round" : "practice");
                         });

// ---- Keys by phase -------------------------------------------------------------------------------

class KeysDuringASwing : public ::testing::TestWithParam<Phase> {};

TEST_P(KeysDuringASwing, OnlyHMAndIActAndEscapeDoesNotLeave) {
  FlowHarness h;
  start_round(h);
  // Forces the phase without playing a shot. The clock is not moved afterwards, so no timer gets a
  // chance to change it.
  PlayFlowPeer::set_phase(h.flow(), GetParam());
  h.speech.clear();
  // Leaving, aiming and changing club each require idle and return silently otherwise. Space is
  // left out because it does act while charging and timing.
  for (int key : {KEY_ESCAPE, KEY_LEFT, KEY_RIGHT, KEY_0, KEY_C}) h.press(key);
  EXPECT_TRUE(h.speech.said.empty());
  EXPECT_EQ(h.flow().phase(), GetParam());
  EXPECT_EQ(h.flow().state().aim_offset, 0);
  EXPECT_EQ(h.flow().state().club->id, "driver");
  h.press(KEY_H);
  EXPECT_EQ(h.speech.last(), CONTROLS_TEXT);
  h.press(KEY_I);
  EXPECT_TRUE(h.speech.last().starts_with("Hoyo 1, par 4."));
  h.press(KEY_M);
  EXPECT_EQ(h.speech.last(), "Ambiente silenciado.");
  EXPECT_EQ(h.flow().phase(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Phases, KeysDuringASwing,
                         ::testing::Values(Phase::charging, Phase::timing, Phase::resolving,
                                           Phase::holeComplete),
                         [](const auto& info) { return std::string(phase_id(info.param)); });

TEST(HoleKeys, EscapeInIdleLeavesTheRoundForTheMenu) {
  FlowHarness h;
  start_round(h);
  h.press(KEY_ESCAPE);
  EXPECT_EQ(h.flow().phase(), Phase::menu);
  EXPECT_EQ(h.flow().mode(), Mode::round);
  // The clock has not moved since Escape, so the beacon was cancelled on leaving and did not just
  // run out at its next pulse.
  EXPECT_FALSE(h.flow().beacon_pending());
  EXPECT_FALSE(h.audio.ambience_running);
  EXPECT_TRUE(h.audio.menu_music_playing());
  EXPECT_EQ(h.speech.last(),
            "Menú principal. Usa flecha arriba y flecha abajo para moverte, y Enter o espacio para "
            "elegir. Jugar una ronda nueva");
  EXPECT_TRUE(h.view.menu_label.starts_with("> Jugar una ronda nueva"));
}

TEST(HoleKeys, EscapeOnTheRangeShowsTheRoundLabelsAgain) {
  FlowHarness h;
  enter_practice(h);
  EXPECT_EQ(h.view.label("lie"), "Campo de práctica");
  EXPECT_EQ(h.view.label("par"), "\u2014");
  h.press(KEY_ESCAPE);
  // Leaving the range puts the mode back to round, and that makes the labels read the round state
  // again. No round was started here: the values are those of the state present since boot.
  EXPECT_EQ(h.flow().mode(), Mode::round);
  EXPECT_EQ(h.view.label("hole"), "1 de 6");
  EXPECT_EQ(h.view.label("lie"), "Tee de salida");
  EXPECT_EQ(h.view.label("phase"), "Menú principal");
}

// ---- Full status ---------------------------------------------------------------------------------

TEST(Status, FromTheTee) {
  FlowHarness h;
  start_round(h);
  h.press(KEY_I);
  // No slope is mentioned, because that sentence is added only when the ball lies on the green.
  EXPECT_EQ(h.speech.last(),
            "Hoyo 1, par 4. Golpes en este hoyo: 0. Distancia a la bandera: 320 metros. Terreno: "
            "Tee de salida. Palo actual: Driver. Puntería: recta hacia la bandera. Viento: viento "
            "suave, a favor. Clima: sin lluvia, greens normales.");
  EXPECT_TRUE(h.speech.said.back().interrupt);
}

TEST(Status, OnTheGreenTellsTheSlopeEveryTime) {
  FlowHarness h;
  start_round(h);
  GameState& s = h.flow().state();
  s.lie = Lie::green;
  s.club = &CLUBS[5];
  // Halves round to the even number, so 6.5 is spoken as 6 metres and not 7.
  s.distance_remaining = 6.5;
  s.strokes_this_hole = 2;
  const std::string expected =
      "Hoyo 1, par 4. Golpes en este hoyo: 2. Distancia a la bandera: 6 metros. Terreno: Green. "
      "El green cae de izquierda a derecha. Palo actual: Putter. Puntería: recta hacia la "
      "bandera. Viento: viento suave, a favor. Clima: sin lluvia, greens normales.";
  h.press(KEY_I);
  EXPECT_EQ(h.speech.last(), expected);
  // The slope is part of the status itself and does not depend on having been told before, so a
  // second press must give the same text.
  h.press(KEY_I);
  EXPECT_EQ(h.speech.last(), expected);
}

TEST(Status, OnTheRange) {
  FlowHarness h;
  enter_practice(h);
  h.press(KEY_C);
  h.press(KEY_LEFT);
  h.press(KEY_LEFT);
  h.press(KEY_LEFT);
  h.press(KEY_I);
  // Three steps left make 15 degrees. The practice status stops at club and aim: there is no hole,
  // distance, lie or wind to tell.
  EXPECT_EQ(h.speech.last(), "Modo práctica. Palo: Madera 3. Puntería: 15 grados a la izquierda.");
}

// ---- The flag beacon -----------------------------------------------------------------------------

TEST(Beacon, PulsesAtOnceThenEvery2200msAt320m) {
  FlowHarness h;
  h.boot_ready();
  // Taken before Enter, as the first pulse sounds during the key press itself, at offset zero.
  double t0 = h.time.now();
  h.press(KEY_RETURN);
  h.time.advance(2200 * 3);
  auto pulses = beacon_pulses(h);
  // Three intervals hold four pulses, at 0, 2.2, 4.4 and 6.6 seconds; the log's times are in
  // seconds while the clock is advanced in milliseconds.
  ASSERT_EQ(pulses.size(), 4u);
  for (std::size_t i = 0; i < pulses.size(); ++i) {
    EXPECT_NEAR(pulses[i].time - t0, 2.2 * static_cast<double>(i), 1e-9) << i;
    EXPECT_EQ(pulses[i].tone.freq_end, 920.0);
    EXPECT_DOUBLE_EQ(pulses[i].tone.duration, 0.15);
    EXPECT_EQ(pulses[i].tone.wave, "sine");
    EXPECT_DOUBLE_EQ(pulses[i].tone.pan, 0.0);
    EXPECT_DOUBLE_EQ(pulses[i].tone.gain, 0.13);
  }
}

TEST(Beacon, At3mThePulsesComeEvery380ms) {
  FlowHarness h;
  start_round(h);
  // Must be set before the beacon restarts, since each pulse works out the wait to the next from
  // the distance at that moment. The chain begun with the round is still waiting its 2200 ms.
  h.flow().state().distance_remaining = 3.0;
  h.audio.clear();
  double t0 = h.time.now();
  h.flow().start_beacon();
  h.time.advance(380 * 5);
  auto pulses = beacon_pulses(h);
  // One pulse at once and five more in 5 * 380 = 1900 ms. The last one has armed the next wait,
  // which the delay check below reads.
  ASSERT_EQ(pulses.size(), 6u);
  EXPECT_NEAR(pulses[5].time - t0, 5 * 0.380, 1e-9);
  EXPECT_EQ(h.time.armed().back().delay_ms, 380);
}

TEST(Beacon, SoundsOnTheSideToCorrectTowards) {
  // Pairs of key presses, positive to the right, and the expected pan. Two to the right aim at 10
  // degrees, so the pulse sits at -10/45, on the left. Twelve to the left stop at -45 degrees and
  // give 1.
  const std::pair<int, double> cases[] = {{2, -10.0 / 45.0}, {-2, 10.0 / 45.0}, {0, 0.0},
                                          {9, -1.0}, {-12, 1.0}};
  for (const auto& [presses, pan] : cases) {
    FlowHarness h;
    start_round(h);
    for (int i = 0; i < std::abs(presses); ++i) h.press(presses > 0 ? KEY_RIGHT : KEY_LEFT);
    // Drops the aim clicks and the pulse from the round's start. One interval later exactly one
    // pulse follows, and its pan uses the aim as it is then.
    h.audio.clear();
    h.time.advance(2200);
    auto pulses = beacon_pulses(h);
    ASSERT_EQ(pulses.size(), 1u) << presses;
    EXPECT_NEAR(pulses[0].tone.pan, pan, 1e-12) << presses;
  }
}

TEST(Beacon, AtMostOneChainAndItEndsOutsideIdle) {
  FlowHarness h;
  start_round(h);
  h.flow().start_beacon();
  h.flow().start_beacon();
  h.audio.clear();
  h.time.advance(2200 * 4);
  // Each start cancels the chain before it, so four intervals give four pulses; with the round's
  // own chain and the two restarts all alive there would be twelve.
  EXPECT_EQ(beacon_pulses(h).size(), 4u);

  // The timer is still armed when the phase changes. Its next run finds the phase is not idle,
  // plays nothing and arms no further one, so nothing stays pending.
  PlayFlowPeer::set_phase(h.flow(), Phase::resolving);
  h.audio.clear();
  h.time.advance(2200 * 3);
  EXPECT_TRUE(beacon_pulses(h).empty());
  EXPECT_FALSE(h.flow().beacon_pending());
}

TEST(Beacon, PracticeNeverStartsIt) {
  FlowHarness h;
  enter_practice(h);
  h.audio.clear();
  // Ten seconds is longer than four of the slowest waits seen above. The range also rests in idle,
  // so the phase check alone would not keep the beacon quiet: it must not be started at all.
  h.time.advance(10000);
  EXPECT_TRUE(beacon_pulses(h).empty());
  EXPECT_FALSE(h.flow().beacon_pending());
}

}  // namespace
}  // namespace brivelo

// The three-tap swing on the simulated clock: the power wave, the power fixed by the second
// press, the swing error fixed by the third, the two tone chains and the phases.
#include <cmath>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "play/play_flow.h"
#include "play/testing/fakes.h"
#include "play/testing/shot_setup.h"

namespace brivelo::testing {
namespace {

constexpr double DRIVER_CHARGE_S = 1.8;
constexpr double DRIVER_PERIOD_S = 0.55;
constexpr double DRIVER_DEVIATION = 22.0;

TEST(PowerWave, RisesToOneAtMaxChargeAndFallsBackOverTheSameTime) {
  struct Case {
    double elapsed, expected;
  } cases[] = {
      {0.0, 0.0},  {0.45, 0.25}, {0.9, 0.5},  {1.8, 1.0},  {2.7, 0.5},
      {3.6, 0.0},  {4.5, 0.5},   {5.4, 1.0},  {36.9, 0.5},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(PlayFlow::_power_wave(c.elapsed, DRIVER_CHARGE_S), c.expected, 1e-9)
        << "elapsed " << c.elapsed;
  }
  // The peak is exactly 1 (the rising test includes equality), for every club.
  for (const Club& club : CLUBS) EXPECT_EQ(PlayFlow::_power_wave(club.max_charge, club.max_charge), 1.0);
}

class SwingTest : public ::testing::Test {
 protected:
  void SetUp() override { start_calm_round(h); }
  PlayFlow& flow() { return h.flow(); }
  // Pan of the ball's flight, which follows the swing error: aim 0, calm, so angle = error * 22.
  double flight_pan() {
    h.time.advance(150);
    auto flights = one_shots(h.audio, "ball_flight");
    EXPECT_EQ(flights.size(), 1u);
    return flights.empty() ? 99.0 : flights.back().pan;
  }
  FlowHarness h;
};

TEST_F(SwingTest, SecondPressFixesThePowerFromTheClock) {
  struct Case {
    double charge_ms, power;
  } cases[] = {
      {0.0, 0.05},     // at once: the floor
      {45.0, 0.05},    // 0.025 on the wave: still the floor
      {900.0, 0.5},
      {1800.0, 1.0},   // max_charge: full power
      {2700.0, 0.5},   // one and a half times: on the way down
      {3600.0, 0.05},  // twice: back at zero, so the floor
      {3690.0, 0.05},  // 0.05 on the rise again
  };
  for (const Case& c : cases) {
    FlowHarness fresh;
    start_calm_round(fresh);
    fresh.press(KEY_SPACE);
    fresh.time.advance(c.charge_ms);
    fresh.press(KEY_SPACE);
    EXPECT_EQ(fresh.flow().phase(), Phase::timing);
    EXPECT_NEAR(fresh.flow().charge_power(), c.power, 1e-9) << "second press at " << c.charge_ms;
  }
}

TEST_F(SwingTest, PowerIsTheWaveAtThePressNotThePitchOfTheLastTone) {
  h.press(KEY_SPACE);
  h.time.advance(945);  // last tone at 900 ms (power 0.5); the press comes 45 ms later
  h.press(KEY_SPACE);
  EXPECT_NEAR(flow().charge_power(), 0.525, 1e-9);
}

TEST_F(SwingTest, ThirdPressFixesTheSwingErrorFromTheClock) {
  struct Case {
    double timing_ms, error;
  } cases[] = {
      {0.0, 0.0},     // at once: centre
      {137.5, 1.0},   // a quarter period: full right
      {275.0, 0.0},   // half a period: centre again
      {412.5, -1.0},  // three quarters: full left
      {55.0, std::sin(2 * std::numbers::pi * 0.1)},  // between two ticks
  };
  for (const Case& c : cases) {
    FlowHarness fresh;
    start_calm_round(fresh);
    swing_keys(fresh, 1800, c.timing_ms);
    EXPECT_EQ(fresh.flow().phase(), Phase::resolving);
    fresh.time.advance(150);
    auto flights = one_shots(fresh.audio, "ball_flight");
    ASSERT_EQ(flights.size(), 1u);
    EXPECT_NEAR(flights[0].pan, c.error * DRIVER_DEVIATION / 45.0, 1e-9) << "third press at " << c.timing_ms;
  }
}

TEST_F(SwingTest, PowerToneClimbsEvery90MsCentredAndStopsAtTheSecondPress) {
  h.audio.clear();  // the beacon's first pulse
  const double t0 = h.time.now();
  h.press(KEY_SPACE);
  EXPECT_EQ(flow().phase(), Phase::charging);
  EXPECT_FALSE(flow().beacon_pending());
  h.time.advance(1800);
  auto tones = h.audio.of_kind("tone");
  ASSERT_EQ(tones.size(), 21u);  // at 0, 90, ..., 1800 ms
  for (std::size_t i = 0; i < tones.size(); ++i) {
    const double power = std::min(1.0, i * 0.09 / DRIVER_CHARGE_S);
    EXPECT_NEAR(tones[i].time - t0, i * 0.09, 1e-9);
    EXPECT_NEAR(tones[i].tone.freq, 220.0 + 660.0 * power, 1e-6) << "tone " << i;
    EXPECT_FALSE(tones[i].tone.freq_end.has_value());
    EXPECT_EQ(tones[i].tone.duration, 0.09);
    EXPECT_EQ(tones[i].tone.wave, "sine");
    EXPECT_EQ(tones[i].tone.pan, 0.0);
    EXPECT_EQ(tones[i].tone.gain, 0.16);
  }
  EXPECT_TRUE(flow().charge_pending());
  h.time.advance(30);
  h.press(KEY_SPACE);
  EXPECT_FALSE(flow().charge_pending());
  // From now on only timing ticks (620 Hz squares) sound.
  h.time.advance(1000);
  for (const AudioCall& c : h.audio.of_kind("tone")) {
    if (c.time > t0 + 1.83) {
      EXPECT_EQ(c.tone.freq, 620.0);
    }
  }
}

TEST_F(SwingTest, TimingTickSwingsEarToEarEvery110Ms) {
  h.press(KEY_SPACE);
  h.time.advance(900);
  h.audio.clear();
  h.speech.clear();
  const double t1 = h.time.now();
  h.press(KEY_SPACE);
  ASSERT_EQ(h.speech.said.size(), 1u);
  EXPECT_EQ(h.speech.said[0].text, "Sincroniza el golpe.");
  EXPECT_TRUE(h.speech.said[0].interrupt);
  h.time.advance(1100);
  auto ticks = h.audio.of_kind("tone");
  ASSERT_EQ(ticks.size(), 11u);  // 0, 110, ..., 1100 ms
  // With Driver the ticks repeat five positions: centre, 0.95 right, 0.59 right, 0.59 left,
  // 0.95 left.
  const double positions[] = {0.0, 0.951057, 0.587785, -0.587785, -0.951057};
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    EXPECT_NEAR(ticks[i].time - t1, i * 0.11, 1e-9);
    EXPECT_NEAR(ticks[i].tone.pan, positions[i % 5], 1e-6) << "tick " << i;
    EXPECT_EQ(ticks[i].tone.freq, 620.0);
    EXPECT_EQ(ticks[i].tone.duration, 0.05);
    EXPECT_EQ(ticks[i].tone.wave, "square");
    EXPECT_EQ(ticks[i].tone.gain, 0.16);
  }
  EXPECT_TRUE(flow().timing_pending());
  h.press(KEY_SPACE);
  EXPECT_FALSE(flow().timing_pending());
  EXPECT_EQ(flow().phase(), Phase::resolving);
  const std::size_t after_strike = h.audio.of_kind("tone").size();
  h.time.advance(2000);
  EXPECT_EQ(h.audio.of_kind("tone").size(), after_strike + /*beacon after landing*/ 1u);
}

TEST_F(SwingTest, TheTimingUsesTheClubInUse) {
  // Putter: period 1.3 s, so a quarter period is 325 ms; max_charge 0.8 s.
  place_ball(flow(), Lie::green, 30.0, CLUBS[5]);
  swing_keys(h, 400, 325);
  EXPECT_NEAR(flow().charge_power(), 0.5, 1e-9);
  h.time.advance(150);
  auto flights = one_shots(h.audio, "ball_flight");
  ASSERT_EQ(flights.size(), 1u);
  // Error +1 times the putter's 3 degrees, plus the first green's break to the right:
  // 9 degrees times the power 0.5.
  EXPECT_NEAR(flights[0].pan, (3.0 + 4.5) / 45.0, 1e-9);
}

TEST_F(SwingTest, PhasesAndLabelsFollowThePresses) {
  EXPECT_EQ(h.view.label("phase"), "Listo para jugar");
  h.press(KEY_SPACE);
  EXPECT_EQ(h.view.label("phase"), "Cargando potencia");
  h.time.advance(500);
  h.press(KEY_SPACE);
  EXPECT_EQ(h.view.label("phase"), "Sincronizando el golpe");
  h.time.advance(10);
  h.press(KEY_SPACE);
  EXPECT_EQ(h.view.label("phase"), "Bola en el aire");
}

TEST_F(SwingTest, EntryPointsActOnlyInTheirPhase) {
  // lock_power and swing_tap before the first press; start_charge twice.
  flow().lock_power();
  flow().swing_tap();
  EXPECT_EQ(flow().phase(), Phase::idle);
  flow().start_charge();
  const double start = flow().charge_start();
  h.time.advance(100);
  flow().start_charge();
  EXPECT_EQ(flow().charge_start(), start);
  flow().swing_tap();
  EXPECT_EQ(flow().phase(), Phase::charging);
}

TEST_F(SwingTest, SpaceDoesNothingWhileTheBallFliesOrTheHoleCompletes) {
  swing_keys(h, 1800, 0);
  ASSERT_EQ(flow().phase(), Phase::resolving);
  const std::size_t calls = h.audio.calls.size();
  const std::size_t said = h.speech.said.size();
  const int strokes = flow().state().total_strokes;
  h.press(KEY_SPACE);
  EXPECT_EQ(flow().phase(), Phase::resolving);
  EXPECT_EQ(h.audio.calls.size(), calls);
  EXPECT_EQ(h.speech.said.size(), said);

  // Hole the next shot, then try Space during the hole's completion.
  h.time.advance(2000);
  ASSERT_EQ(flow().phase(), Phase::idle);
  place_ball(flow(), Lie::green, 9.0, CLUBS[5], 0, 1);
  strike(flow(), 0.5, -1.0);  // a 9 m putt drops
  h.time.advance(600);
  ASSERT_EQ(flow().phase(), Phase::holeComplete);
  const int total = flow().state().total_strokes;
  h.press(KEY_SPACE);
  h.time.advance(100);
  h.press(KEY_SPACE);
  EXPECT_EQ(flow().phase(), Phase::holeComplete);
  EXPECT_EQ(flow().state().total_strokes, total);
  EXPECT_GT(total, strokes);
}

TEST_F(SwingTest, ATickThatFiresAfterItsPhaseEndedDoesNothingAndClearsItsField) {
  h.press(KEY_SPACE);
  ASSERT_TRUE(flow().charge_pending());
  PlayFlowPeer::set_phase(flow(), Phase::idle);
  const std::size_t tones = h.audio.count("tone");
  h.time.advance(90);
  EXPECT_EQ(h.audio.count("tone"), tones);
  EXPECT_FALSE(flow().charge_pending());

  PlayFlowPeer::set_phase(flow(), Phase::charging);
  h.press(KEY_SPACE);  // lock_power: timing starts
  ASSERT_TRUE(flow().timing_pending());
  PlayFlowPeer::set_phase(flow(), Phase::holeComplete);
  const std::size_t tones2 = h.audio.count("tone");
  h.time.advance(110);
  EXPECT_EQ(h.audio.count("tone"), tones2);
  EXPECT_FALSE(flow().timing_pending());
}

TEST_F(SwingTest, HoldingSpaceActsOnce) {
  h.hold(KEY_SPACE);
  h.time.advance(900);
  h.hold(KEY_SPACE);  // auto-repeat
  h.hold(KEY_SPACE);
  EXPECT_EQ(flow().phase(), Phase::charging);
  h.release(KEY_SPACE);
  h.press(KEY_SPACE);
  EXPECT_EQ(flow().phase(), Phase::timing);
  EXPECT_NEAR(flow().charge_power(), 0.5, 1e-9);
}

TEST_F(SwingTest, EscapeDoesNothingDuringTheSwing) {
  h.press(KEY_SPACE);
  h.press(KEY_ESCAPE);
  EXPECT_EQ(flow().phase(), Phase::charging);
  h.press(KEY_SPACE);
  h.press(KEY_ESCAPE);
  EXPECT_EQ(flow().phase(), Phase::timing);
}

// ---- The timing offset: the presses are read as many milliseconds earlier -------------------

TEST(SwingOffsetTest, PowerAndSwingErrorAreReadTheOffsetBeforeThePress) {
  struct Case {
    int offset_ms;
    double charge_ms, timing_ms;  // real gaps between the presses
    double power, error;          // read at the press less the offset
  } cases[] = {
      {0, 900, 137.5, 0.5, 1.0},            // no offset: as ever
      {200, 1100, 337.5, 0.5, 1.0},         // both read 200 ms earlier
      {200, 2000, 200, 1.0, 0.0},           // the peak and the centre, heard 200 ms late
      {400, 400, 400, 0.05, 0.0},           // a press before the first tone was heard: floor
      {150, 100, 0, 0.05, std::sin(2 * std::numbers::pi * -0.15 / DRIVER_PERIOD_S)},
  };
  for (const Case& c : cases) {
    FlowHarness h;
    FlowHarness::write_file(h.settings_path(),
                            R"({"timing_offset_ms": )" + std::to_string(c.offset_ms) + "}");
    start_calm_round(h);
    ASSERT_EQ(h.flow().settings().timing_offset_ms, c.offset_ms);
    swing_keys(h, c.charge_ms, c.timing_ms);
    EXPECT_NEAR(h.flow().charge_power(), c.power, 1e-9) << "offset " << c.offset_ms;
    h.time.advance(150);
    auto flights = one_shots(h.audio, "ball_flight");
    ASSERT_EQ(flights.size(), 1u);
    EXPECT_NEAR(flights[0].pan, c.error * DRIVER_DEVIATION / 45.0, 1e-9) << "offset " << c.offset_ms;
  }
}

TEST(SwingOffsetTest, AKeysOwnTimeCountsNotWhenItIsHandled) {
  // The UI thread was busy: each press is handled 70 ms after the key went down.
  FlowHarness h;
  start_calm_round(h);
  h.press(KEY_SPACE);
  h.time.advance(970);
  h.flow().on_key_down(KEY_SPACE, 0, h.time.now() - 0.07);
  h.flow().on_key_up(KEY_SPACE, 0);
  EXPECT_NEAR(h.flow().charge_power(), 0.5, 1e-9);
  h.time.advance(137.5 + 70);
  h.flow().on_key_down(KEY_SPACE, 0, h.time.now() - 0.07);
  h.time.advance(150);
  auto flights = one_shots(h.audio, "ball_flight");
  ASSERT_EQ(flights.size(), 1u);
  EXPECT_NEAR(flights[0].pan, DRIVER_DEVIATION / 45.0, 1e-9);  // error +1
}

TEST(SwingOffsetTest, AKeyTimeLaterThanNowCountsAsNow) {
  FlowHarness h;
  start_calm_round(h);
  h.press(KEY_SPACE);
  h.time.advance(900);
  h.flow().on_key_down(KEY_SPACE, 0, h.time.now() + 5.0);
  EXPECT_NEAR(h.flow().charge_power(), 0.5, 1e-9);
}

}  // namespace
}  // namespace brivelo::testing

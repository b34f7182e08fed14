// The hole screen on a range of another kind: two players taking turns, each with their own
// club and aim. The swing, the aim keys, the beacon and the status follow whichever ball the
// range has in play, so a new kind of game needs a new range and nothing else.
#include "play/hole_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/testing/fixed_draws.h"
#include "play/keys.h"
#include "play/testing/fakes.h"

namespace brivelo {
namespace {

using testing::FakeAudio;
using testing::FakeSpeech;
using testing::FakeView;
using testing::FixedDraws;
using testing::SimTime;
using testing::TempDir;

// Two balls, one per player; each shot hands the turn to the other player.
class TurnsRange final : public Range {
 public:
  struct Ball {
    const Club* club;
    int aim;
  };
  struct Shot {
    std::size_t player;
    double power;
    double swing_error;
    Phase phase;  // the flow's phase when the range got the shot
  };

  TurnsRange(FlowContext& ctx, std::vector<Ball> balls) : _ctx(ctx), balls(std::move(balls)) {}

  Mode mode() const override { return Mode::round; }
  std::size_t player_in_play() const override { return player; }
  const Club* club() const override { return balls[player].club; }
  int aim() const override { return balls[player].aim; }
  std::optional<double> flag_distance() const override { return flag; }
  void cycle_club() override { ++clubs_cycled; }
  int adjust_aim(int step) override { return balls[player].aim += step; }
  void reset_aim() override { balls[player].aim = 0; }
  void announce_status() override { _ctx.speak("Turno " + std::to_string(player + 1) + "."); }
  void show_status() const override { _ctx.set_label("hole", "Turno " + std::to_string(player + 1)); }
  void play_shot(double power, double swing_error) override {
    shots.push_back({player, power, swing_error, _ctx.phase()});
    player = (player + 1) % balls.size();
    _ctx.set_phase(Phase::idle);
  }

  FlowContext& _ctx;
  std::vector<Ball> balls;
  std::size_t player = 0;
  std::optional<double> flag = 150.0;
  int clubs_cycled = 0;
  std::vector<Shot> shots;
};

class HoleScreenTest : public ::testing::Test {
 protected:
  TempDir dir;
  SimTime time;
  FakeAudio audio{time};
  FakeSpeech speech{time};
  FakeView view;
  FixedDraws random{{}, 0.5};
  PlayFlowDeps deps{.audio = audio,
                    .speech = speech,
                    .clock = time,
                    .scheduler = time,
                    .view = view,
                    .random = random,
                    .history_path = dir.path() / "history.json",
                    .achievements_path = dir.path() / "achievements.json"};
  FlowContext ctx{deps};
  int left = 0;
  HoleScreen hole{ctx, [this] { ++left; }, [] {}};
  TurnsRange turns{ctx, {{&CLUBS[0], 0}, {&CLUBS[5], 10}}};  // Driver; Putter aimed 10 right

  void SetUp() override {
    hole.play_on(turns);
    ctx.set_phase(Phase::idle);
  }
  void swing(double charge_ms, double timing_ms) {
    hole.on_key(KEY_SPACE);
    time.advance(charge_ms);
    hole.on_key(KEY_SPACE);
    time.advance(timing_ms);
    hole.on_key(KEY_SPACE);
  }
};

TEST_F(HoleScreenTest, EachSwingIsTheClubOfTheBallInPlayAndGoesToItsPlayer) {
  // Half of each club's charge: the power wave is at its midpoint for either club.
  const double driver_half_ms = CLUBS[0].max_charge * 500.0;
  const double putter_half_ms = CLUBS[5].max_charge * 500.0;
  ASSERT_NE(driver_half_ms, putter_half_ms);
  swing(driver_half_ms, 0.0);
  swing(putter_half_ms, 0.0);
  ASSERT_EQ(turns.shots.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(turns.shots[i].player, i);
    EXPECT_NEAR(turns.shots[i].power, 0.5, 1e-9) << i;
    EXPECT_NEAR(turns.shots[i].swing_error, 0.0, 1e-9) << i;
    EXPECT_EQ(turns.shots[i].phase, Phase::resolving) << i;
  }
  // The tick swings at the ball in play's own club's period: a quarter of it is full right.
  const double quarter_ms = CLUBS[0].period * 250.0;
  swing(driver_half_ms, quarter_ms);
  ASSERT_EQ(turns.shots.size(), 3u);
  EXPECT_NEAR(turns.shots[2].swing_error, 1.0, 1e-9);
}

TEST_F(HoleScreenTest, AimKeysMoveTheBallInPlayAndTheClickAndBeaconFollowIt) {
  turns.player = 1;  // the putter, aimed 10 right
  hole.on_key(KEY_RIGHT);
  EXPECT_EQ(turns.balls[1].aim, 15);
  EXPECT_EQ(turns.balls[0].aim, 0);
  const auto clicks = audio.of_kind("tone");
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_NEAR(clicks[0].pan, 15.0 / AIM_LIMIT_DEG, 1e-12);
  EXPECT_EQ(view.labels["hole"], "Turno 2");

  audio.clear();
  hole.start_beacon();
  const auto pulses = audio.of_kind("tone");
  ASSERT_EQ(pulses.size(), 1u);
  EXPECT_NEAR(pulses[0].pan, -15.0 / AIM_LIMIT_DEG, 1e-12);  // the side to correct towards
  EXPECT_TRUE(hole.beacon().pending());

  turns.flag.reset();  // a range without a flag: no pulse at all
  audio.clear();
  hole.start_beacon();
  EXPECT_EQ(audio.count("tone"), 0u);
  EXPECT_FALSE(hole.beacon().pending());
}

TEST_F(HoleScreenTest, KeysOfTheBallInPlayActOnlyBetweenShots) {
  struct Case {
    Phase phase;
    bool acts;
  } const cases[] = {{Phase::idle, true}, {Phase::charging, false}, {Phase::resolving, false},
                     {Phase::holeComplete, false}};
  for (const Case& c : cases) {
    ctx.set_phase(c.phase);
    const int cycled = turns.clubs_cycled;
    const int escapes = left;
    turns.balls[0].aim = 10;
    hole.on_key(KEY_C);
    hole.on_key(KEY_LEFT);
    EXPECT_EQ(turns.balls[0].aim, c.acts ? 5 : 10) << phase_id(c.phase);
    hole.on_key(KEY_0);
    EXPECT_EQ(turns.balls[0].aim, c.acts ? 0 : 10) << phase_id(c.phase);
    hole.on_key(KEY_ESCAPE);
    EXPECT_EQ(turns.clubs_cycled - cycled, c.acts ? 1 : 0) << phase_id(c.phase);
    EXPECT_EQ(left - escapes, c.acts ? 1 : 0) << phase_id(c.phase);
  }
}

}  // namespace
}  // namespace brivelo

// Frequencies of the rules' random outcomes over many draws from a fixed-seed source. The
// seed makes every run identical; the tolerances are several standard deviations wide so
// that a change of seed or library would not make them flaky either.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "game/game_state.h"
#include "game/shot.h"

namespace brivelo {
namespace {

constexpr int kShots = 20000;

TEST(Statistics, BadShotsFarOffLineGoOutOfBoundsAboutFifteenPerCent) {
  StdUniformSource draws(20240601);
  GameState state(draws, COURSES[0]);
  state.setup_hole(5);  // no hazard
  int out = 0;
  for (int i = 0; i < kShots; ++i) {
    state.distance_remaining = 200.0;
    state.lie = Lie::fairway;
    state.club = find_club("iron");
    state.aim_offset = (i % 2 == 0) ? 40 : -40;
    ShotResult r = state.resolve_shot(1.0, 0.0);
    ASSERT_EQ(r.tier, Tier::bad);
    if (r.ob_penalty) ++out;
  }
  // sd of the share is sqrt(0.15 * 0.85 / 20000) ~ 0.0025
  EXPECT_NEAR(static_cast<double>(out) / kShots, OB_CHANCE, 0.015);
}

TEST(Statistics, TiersFollowTheSwingError) {
  // Driver (deviation 22) straight at the flag, swing errors uniform in [-1, 1):
  // good for |error| <= 6/22, mild up to 16/22, bad beyond.
  StdUniformSource swing(7), draws(8);
  std::array<int, 3> tiers{};
  double low = 1e9, high = 0;
  for (int i = 0; i < kShots; ++i) {
    double error = 2.0 * swing.next() - 1.0;
    PracticeShotResult r = resolve_practice_shot(CLUBS[0], 0, 1.0, error, draws);
    ++tiers[static_cast<std::size_t>(r.tier)];
    double jitter = r.dist / (230.0 * (r.tier == Tier::good   ? 1.0
                                       : r.tier == Tier::mild ? MILD_DIST_MUL
                                                              : BAD_DIST_MUL));
    low = std::min(low, jitter);
    high = std::max(high, jitter);
  }
  EXPECT_NEAR(tiers[0] / double(kShots), 6.0 / 22, 0.02);
  EXPECT_NEAR(tiers[1] / double(kShots), 10.0 / 22, 0.02);
  EXPECT_NEAR(tiers[2] / double(kShots), 6.0 / 22, 0.02);
  EXPECT_GE(low, 0.96 - 1e-12);
  EXPECT_LT(high, 1.04);
  EXPECT_LT(low, 0.961);
  EXPECT_GT(high, 1.039);
}

TEST(Statistics, WeatherOfARound) {
  StdUniformSource draws(99);
  int rain = 0;
  std::array<int, 3> speeds{};
  for (int i = 0; i < kShots; ++i) {
    GameState state(draws);
    rain += state.weather.rain ? 1 : 0;
    ++speeds[static_cast<std::size_t>(state.weather.green_speed)];
  }
  EXPECT_NEAR(rain / double(kShots), 0.30, 0.02);
  EXPECT_NEAR(speeds[0] / double(kShots), 0.25, 0.02);  // rapidos
  EXPECT_NEAR(speeds[1] / double(kShots), 0.50, 0.02);  // normales
  EXPECT_NEAR(speeds[2] / double(kShots), 0.25, 0.02);  // lentos
}

TEST(Statistics, WindExtremesComeUpHalfAsOften) {
  StdUniformSource draws(5);
  GameState state(draws, COURSES[0]);  // wind up to 24 km/h
  std::array<int, 25> speeds{};
  int headwinds = 0, directions_at_zero = 0;
  constexpr int kHoles = 96000;
  for (int i = 0; i < kHoles; ++i) {
    state.setup_hole(i % 6);
    ASSERT_GE(state.wind.speed, 0);
    ASSERT_LE(state.wind.speed, 24);
    ASSERT_GE(state.wind.dir, -180);
    ASSERT_LE(state.wind.dir, 180);
    ++speeds[static_cast<std::size_t>(state.wind.speed)];
    if (state.wind.dir == 180 || state.wind.dir == -180) ++headwinds;
    if (state.wind.dir == 0) ++directions_at_zero;
  }
  const double inner = kHoles / 24.0;  // 4000 per inner value; sd ~ 62
  for (int v = 1; v < 24; ++v) EXPECT_NEAR(speeds[v], inner, 0.1 * inner) << v;
  EXPECT_NEAR(speeds[0], inner / 2, 0.1 * inner);
  EXPECT_NEAR(speeds[24], inner / 2, 0.1 * inner);
  // -180 and 180 each half as likely as a whole degree: together like one, 1/360 of holes.
  EXPECT_NEAR(headwinds, kHoles / 360.0, 0.3 * kHoles / 360.0);
  EXPECT_NEAR(directions_at_zero, kHoles / 360.0, 0.3 * kHoles / 360.0);
}

}  // namespace
}  // namespace brivelo

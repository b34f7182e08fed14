// Near the flag some straight putt can always drop: over every green, green speed, rain and wind
// the courses have, from every distance the ball can rest at on the green; and the rule that
// makes it so changes no putt from which one could drop before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/shot.h"

namespace brivelo {
namespace {

// A draw the test sets before each putt: the putt's jitter.
class SetDraw final : public UniformSource {
 public:
  double next() override { return u; }
  double u = 0.5;
};

// The jitter draws tried with every condition: the shortest, none, and the longest.
constexpr double DRAWS[] = {0.0, 0.5, 0.9999999999};

// A distance from which a putt's length can only be what it would be anywhere: far past any
// gentlest putt's reach.
constexpr double FAR_M = 1000.0;

// What shapes a straight putt's length: the hole (its green's grade), the round's weather and
// the hole's wind.
struct Conditions {
  const Course* course = nullptr;
  int hole = 0;
  Weather weather;
  Wind wind;
};

std::string describe(const Conditions& c, double u) {
  return std::string(c.course->id) + " hole " + std::to_string(c.hole + 1) +
         (c.weather.rain ? " rain " : " dry ") + std::string(green_speed_id(c.weather.green_speed)) +
         " wind " + std::to_string(c.wind.speed) + " km/h at " + std::to_string(c.wind.dir) +
         " draw " + std::to_string(u);
}

// A round standing on the green of the conditions' hole, putter in hand, ready to putt again and
// again from wherever the test puts the ball.
class Green {
 public:
  explicit Green(const Conditions& c) : _state(std::make_unique<GameState>(_draw, *c.course)) {
    _state->setup_hole(c.hole);
    _state->weather = c.weather;
    _state->wind = c.wind;
  }
  // One straight putt of `power` from `distance` metres with jitter draw `u`.
  ShotResult putt(double distance, double power, double u) {
    _draw.u = u;
    GameState& s = *_state;
    s.distance_remaining = distance;
    s.lie = Lie::green;
    s.club = find_club("putter");
    s.aim_offset = 0;
    s.strokes_this_hole = 2;
    return s.resolve_shot(power, 0.0);
  }
  double remaining() const { return _state->distance_remaining; }

 private:
  SetDraw _draw;
  std::unique_ptr<GameState> _state;
};

// Calls `each` with every combination of green, green speed, rain and wind the courses have.
void for_every_condition(const std::function<void(const Conditions&)>& each) {
  for (const Course& course : COURSES) {
    for (int hole = 0; hole < static_cast<int>(HOLES_PER_COURSE); ++hole) {
      for (bool rain : {false, true}) {
        for (GreenSpeed speed : {GreenSpeed::rapidos, GreenSpeed::normales, GreenSpeed::lentos}) {
          for (int kmh = 0; kmh <= course.wind_max; ++kmh) {
            for (int dir = -180; dir <= 180; ++dir) each({&course, hole, {rain, speed}, {kmh, dir}});
          }
        }
      }
    }
  }
}

// A power whose straight putt from `distance` drops, when there is one: the gentlest first, then
// a search between the gentlest and the strongest (a witness, whatever the search assumes).
std::optional<double> dropping_power(Green& green, double distance, double u) {
  if (green.putt(distance, MIN_SWING_POWER, u).holed) return MIN_SWING_POWER;
  if (green.putt(distance, 1.0, u).holed) return 1.0;
  double short_of = MIN_SWING_POWER;
  double past = 1.0;
  for (int step = 0; step < 50; ++step) {
    const double power = (short_of + past) / 2.0;
    const ShotResult r = green.putt(distance, power, u);
    if (r.holed) return power;
    (r.dist < distance ? short_of : past) = power;
  }
  return std::nullopt;
}

Conditions strongest_tailwind(const Course& course, int hole, GreenSpeed speed, bool rain) {
  return {&course, hole, {rain, speed}, {course.wind_max, 0}};
}

TEST(PuttReach, FromWithinTheGentlestPuttsOvershootItStopsAtTheFlag) {
  // Costa Brava hole 1 runs downhill; fast greens, dry, 32 km/h straight down the line, no
  // jitter: every putt travels 1.192 x 1.15 x 1.15 = 1.57642 times its base distance, the
  // gentlest (0.9 m) 1.418778 m.
  Green green(strongest_tailwind(COURSES[1], 0, GreenSpeed::rapidos, false));
  struct Case {
    double from, power, dist, remaining;
    bool holed;
  } cases[] = {
      // Within the gentlest putt's overshoot: shortened by its excess, the gentlest drops.
      {0.6, 0.05, 1.0, 0.4, true},  // 0.6 m, raised to the shortest stroke of 1 m
      {0.6, 0.1, 2.837556 - 0.818778, 1.418778, false},
      {0.9, 0.05, 1.0, 0.1, true},
      {0.9, 0.1, 2.837556 - 0.518778, 1.418778, false},
      {0.91, 0.05, 1.0, 0.09, true},
      // From 0.92 m on the gentlest putt goes no more than 0.5 m past: as it always did.
      {0.92, 0.05, 1.418778, 0.498778, true},
      {1.0, 0.05, 1.418778, 0.418778, true},
      {1.0, 0.1, 2.837556, 1.837556, false},
      {3.0, 0.1, 2.837556, 0.162444, true},
  };
  for (const Case& c : cases) {
    const ShotResult r = green.putt(c.from, c.power, 0.5);
    EXPECT_NEAR(r.dist, c.dist, 1e-9) << c.from << " m, power " << c.power;
    EXPECT_NEAR(green.remaining(), c.remaining, 1e-9) << c.from << " m, power " << c.power;
    EXPECT_EQ(r.holed, c.holed) << c.from << " m, power " << c.power;
    EXPECT_EQ(r.new_lie, Lie::green);
  }
}

// The distance the gentlest putt travels (metres) in the conditions, from afar.
double gentlest_putt(const Conditions& c, double u) {
  return Green(c).putt(FAR_M, MIN_SWING_POWER, u).dist;
}

TEST(PuttReach, TheGreensWhereAPuttIsChangedAndHowFarFromTheFlag) {
  // With the longest roll of the jitter: the least whole tail component of the wind (km/h,
  // negative for a headwind) with which some putt changes, and, with each course's strongest
  // tailwind, the farthest distance (cm) from which a putt is changed on Campo Verde, Costa
  // Brava and Sierra Alta (0 where none is). Other greens (flat and slow, uphill and normal or
  // slow) never change: the gentlest putt never travels more than 1 m there.
  struct Row {
    Grade grade;
    GreenSpeed speed;
    bool rain;
    int least_tail_kmh;
    int farthest_cm[3];
  } rows[] = {
      {Grade::down, GreenSpeed::rapidos, false, -32, {92, 98, 95}},
      {Grade::down, GreenSpeed::rapidos, true, -24, {85, 90, 87}},
      {Grade::down, GreenSpeed::normales, false, -11, {73, 78, 76}},
      {Grade::down, GreenSpeed::normales, true, -3, {67, 72, 69}},
      {Grade::down, GreenSpeed::lentos, false, 16, {55, 59, 57}},
      {Grade::down, GreenSpeed::lentos, true, 26, {0, 54, 52}},
      {Grade::flat, GreenSpeed::rapidos, false, -11, {73, 78, 76}},
      {Grade::flat, GreenSpeed::rapidos, true, -3, {67, 72, 69}},
      {Grade::flat, GreenSpeed::normales, false, 12, {57, 62, 59}},
      {Grade::flat, GreenSpeed::normales, true, 21, {52, 56, 54}},
      {Grade::flat, GreenSpeed::lentos, false, 99, {0, 0, 0}},
      {Grade::up, GreenSpeed::rapidos, false, 16, {55, 59, 57}},
      {Grade::up, GreenSpeed::rapidos, true, 26, {0, 54, 52}},
      {Grade::up, GreenSpeed::normales, false, 99, {0, 0, 0}},
  };
  const double longest = DRAWS[2];
  for (const Row& row : rows) {
    for (std::size_t k = 0; k < COURSES.size(); ++k) {
      const Course& course = COURSES[k];
      int hole = 0;
      while (course.holes[static_cast<std::size_t>(hole)].slope().grade != row.grade) ++hole;
      const auto with_tail = [&](int kmh) {
        return Conditions{&course, hole, {row.rain, row.speed}, {std::abs(kmh), kmh < 0 ? 180 : 0}};
      };
      const Conditions c = with_tail(course.wind_max);
      // Some resting distance (over 0.5 m) is changed exactly when the gentlest putt goes over 1 m.
      if (row.least_tail_kmh <= course.wind_max) {
        const int tail = std::max(row.least_tail_kmh, -course.wind_max);
        EXPECT_GT(gentlest_putt(with_tail(tail), longest), 2 * HOLED_DIST) << describe(c, longest);
      }
      if (row.least_tail_kmh - 1 >= -course.wind_max) {
        EXPECT_LE(gentlest_putt(with_tail(std::min(row.least_tail_kmh - 1, course.wind_max)), longest), 2 * HOLED_DIST)
            << describe(c, longest);
      }
      const double gentlest = gentlest_putt(c, longest);
      const double farthest = std::max(HOLED_DIST, gentlest - HOLED_DIST);
      EXPECT_EQ(std::lround(farthest * 100.0), row.farthest_cm[k] == 0 ? 50 : row.farthest_cm[k])
          << describe(c, longest);
      if (row.farthest_cm[k] == 0) continue;
      // Just nearer: the gentlest drops, where before it passed; just farther: as from afar.
      Green green(c);
      const double nearer = row.farthest_cm[k] / 100.0 - 0.006;
      EXPECT_GT(gentlest - nearer, HOLED_DIST) << describe(c, longest);
      EXPECT_TRUE(green.putt(nearer, MIN_SWING_POWER, longest).holed) << describe(c, longest);
      EXPECT_LT(green.putt(nearer, MIN_SWING_POWER, longest).dist, gentlest) << describe(c, longest);
      const double farther = row.farthest_cm[k] / 100.0 + 0.006;
      EXPECT_EQ(green.putt(farther, 0.1, longest).dist, green.putt(FAR_M, 0.1, longest).dist)
          << describe(c, longest);
    }
  }
}

TEST(PuttReach, FromEveryRestingDistanceSomeStraightPuttDrops) {
  // A straight putt's length depends on the conditions only through the product of their
  // factors (the putter loses nothing to its tier and never leaves the green). Every
  // combination's product is measured with a full putt from afar; of each thousandth of it, the
  // combinations with the lowest and the highest are played from every distance.
  struct Span {
    Conditions low, high;
    double low_factor = 0.0, high_factor = 0.0;
  };
  std::map<long, Span> spans;
  std::size_t combinations = 0;
  for_every_condition([&](const Conditions& c) {
    ++combinations;
    const double factor = Green(c).putt(FAR_M, 1.0, 0.5).dist;  // 18 m times the product
    auto [at, fresh] = spans.try_emplace(std::lround(factor / 18.0 * 1000.0));
    Span& span = at->second;
    if (fresh || factor < span.low_factor) span.low = c, span.low_factor = factor;
    if (fresh || factor > span.high_factor) span.high = c, span.high_factor = factor;
  });
  EXPECT_EQ(combinations, 1130652u);  // 3 courses, 6 holes, 2 x 3 weathers, every wind
  std::size_t distances = 0;
  for (const auto& [_, span] : spans) {
    for (const Conditions* c : {&span.low, &span.high}) {
      Green green(*c);
      for (double u : DRAWS) {
        const double longest = green.putt(FAR_M, 1.0, u).dist;
        // Every 1 cm where a putt could roll past, every 25 cm on to 40 m: the farthest a ball
        // rests on a green (a radius of 20 m, or the longest putt past the flag).
        for (int cm = 51; cm <= 4000; cm += cm < 300 ? 1 : 25) {
          const double distance = cm / 100.0;
          ++distances;
          if (distance - HOLED_DIST > longest) {
            // Out of every putt's reach: the strongest leaves the ball nearer.
            green.putt(distance, 1.0, u);
            ASSERT_LT(green.remaining(), distance) << describe(*c, u) << " from " << distance;
            continue;
          }
          ASSERT_TRUE(dropping_power(green, distance, u).has_value())
              << "no putt drops from " << distance << " m, " << describe(*c, u);
        }
      }
    }
  }
  EXPECT_GT(distances, 2'000'000u);
}

TEST(PuttReach, OnlyPuttsFromWhichNoneCouldDropAreChanged) {
  const double powers[] = {0.05, 0.055, 0.06, 0.065, 0.07, 0.08, 0.09, 0.1, 0.12, 0.15,
                           0.2,  0.3,   0.4,  0.5,   0.6,  0.7,  0.8,  0.9, 1.0};
  std::vector<double> distances;
  for (int cm = 51; cm <= 300; cm += 3) distances.push_back(cm / 100.0);
  for (double m : {4.0, 6.0, 9.3, 12.0, 16.5, 20.0, 25.0}) distances.push_back(m);
  std::size_t unchanged = 0, stuck_cases = 0;
  for (const Course& course : COURSES) {
    for (int hole = 0; hole < static_cast<int>(HOLES_PER_COURSE); ++hole) {
      for (bool rain : {false, true}) {
        for (GreenSpeed speed : {GreenSpeed::rapidos, GreenSpeed::normales, GreenSpeed::lentos}) {
          for (int kmh : {0, course.wind_max / 2, course.wind_max}) {
            for (int dir : {-120, -60, 0, 60, 120, 180}) {
              const Conditions c{&course, hole, {rain, speed}, {kmh, dir}};
              Green green(c);
              for (double u : DRAWS) {
                std::vector<double> far;  // each power's length from afar
                for (double p : powers) far.push_back(green.putt(FAR_M, p, u).dist);
                for (double x : distances) {
                  // Before, a putt's length never depended on where the ball lay, and none
                  // could drop only where the gentlest passed by more than the hole.
                  const bool stuck = far.front() - x > HOLED_DIST;
                  const bool could_drop = !stuck && x - far.back() <= HOLED_DIST;
                  for (std::size_t i = 0; i < far.size(); ++i) {
                    const ShotResult r = green.putt(x, powers[i], u);
                    const double past_or_short = far[i] >= x ? far[i] - x : x - far[i];
                    const auto where = [&] {
                      return describe(c, u) + " from " + std::to_string(x) + " power " + std::to_string(powers[i]);
                    };
                    if (!stuck) {
                      unchanged += could_drop ? 1 : 0;
                      ASSERT_EQ(r.dist, far[i]) << where();
                      ASSERT_EQ(green.remaining(), past_or_short) << where();
                      ASSERT_EQ(r.holed, past_or_short <= HOLED_DIST) << where();
                    } else if (i == 0) {
                      ++stuck_cases;
                      // Every putt went past by more than the hole; now the gentlest drops.
                      ASSERT_TRUE(r.holed) << where();
                    }
                  }
                }
              }
            }
          }
        }
      }
    }
  }
  EXPECT_GT(unchanged, 1'000'000u);
  EXPECT_GT(stuck_cases, 1000u);  // the grid reaches the cases the mend is for
}

}  // namespace
}  // namespace brivelo

/*
 * Checks the state of a round through construction, hole set-up, club and aim controls, scoring
 * and the under-par classes. FixedDraws replaces chance: listed values are handed out in order, an
 * empty list yields 0.5 as the expected winds show, and taken() counts the draws used. The first
 * two draws go to the weather unless one is given, the next two to a hole's wind, and the tables
 * of draws rely on that order. Other fields are written directly to reach a position without
 * playing shots.
 */
#include "game/game_state.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>

#include "game/testing/fixed_draws.h"

namespace brivelo {
namespace {

using testing::FixedDraws;

TEST(GameStateConstruction, DefaultCourseAndInitialFields) {
  FixedDraws draws;
  GameState state(draws);
  EXPECT_EQ(state.course, &COURSES[0]);
  EXPECT_EQ(state.holes.data(), COURSES[0].holes.data());
  EXPECT_EQ(state.holes.size(), 6u);
  EXPECT_EQ(state.hole_index, 0);
  EXPECT_EQ(state.hole().number, 1);
  EXPECT_EQ(state.hole().par, 4);
  EXPECT_EQ(state.hole().length, 320);
  // Zero until a hole is set up, although hole() already answers with the first hole.
  EXPECT_EQ(state.distance_remaining, 0.0);
  EXPECT_EQ(state.lie, Lie::tee);
  EXPECT_EQ(state.club, nullptr);
  EXPECT_EQ(state.aim_offset, 0);
  EXPECT_EQ(state.wind.speed, 0);
  EXPECT_EQ(state.wind.dir, 0);
  EXPECT_TRUE(state.scorecard.empty());
  EXPECT_EQ(state.strokes_this_hole + state.total_strokes + state.fairways_hit +
                state.fairways_attempted + state.greens_in_regulation + state.total_putts,
            0);
  EXPECT_FALSE(state.fell_in_water);
  EXPECT_FALSE(state.gir_evaluated());
  EXPECT_EQ(draws.taken(), 2u);  // rain, then green speed; no hole set up
}

TEST(GameStateConstruction, GivenCourse) {
  FixedDraws draws;
  GameState state(draws, COURSES[2]);
  EXPECT_EQ(state.course->id, "sierra_alta");
  EXPECT_EQ(state.hole().length, 330);
}

TEST(GameStateConstruction, WeatherDraw) {
  struct Case {
    double rain_draw, speed_draw;
    bool rain;
    GreenSpeed speed;
  };
  // Values sit on each side of the bounds, which are exclusive: 0.2999 rains and 0.3 does not;
  // 0.2499 is rapidos, 0.25 already normales, and 0.75 already lentos.
  const Case cases[] = {
      {0.0, 0.0, true, GreenSpeed::rapidos},       {0.2999, 0.2499, true, GreenSpeed::rapidos},
      {0.3, 0.25, false, GreenSpeed::normales},   {0.5, 0.7499, false, GreenSpeed::normales},
      {0.9999, 0.75, false, GreenSpeed::lentos},  {0.1, 0.9999, true, GreenSpeed::lentos},
  };
  for (const Case& c : cases) {
    FixedDraws draws{c.rain_draw, c.speed_draw};
    GameState state(draws);
    EXPECT_EQ(state.weather.rain, c.rain) << c.rain_draw;
    EXPECT_EQ(state.weather.green_speed, c.speed) << c.speed_draw;
  }
}

// A weather and a wind drawn elsewhere (for several players) are taken as given, with no draw.
TEST(GameStateConstruction, GivenWeatherAndWindTakeNoDraw) {
  FixedDraws draws;
  const Weather weather{true, GreenSpeed::rapidos};
  GameState state(draws, COURSES[1], weather);
  EXPECT_TRUE(state.weather.rain);
  EXPECT_EQ(state.weather.green_speed, GreenSpeed::rapidos);
  state.setup_hole(3, Wind{17, -135});
  EXPECT_EQ(draws.taken(), 0u);
  EXPECT_EQ(state.hole_index, 3);
  EXPECT_EQ(state.distance_remaining, 340.0);
  EXPECT_EQ(state.wind.speed, 17);
  EXPECT_EQ(state.wind.dir, -135);
  EXPECT_EQ(state.club, &suggest_club(Lie::tee, 340.0));
  // The index is checked before any field is written, so the current hole and its wind survive the
  // refusal.
  EXPECT_THROW(state.setup_hole(6, Wind{}), std::out_of_range);
  EXPECT_EQ(state.hole_index, 3);
  EXPECT_EQ(state.wind.speed, 17);
}

TEST(SetupHole, FirstHoleOfCampoVerde) {
  FixedDraws draws;
  GameState state(draws);
  state.setup_hole(0);
  EXPECT_EQ(state.distance_remaining, 320.0);
  EXPECT_EQ(state.lie, Lie::tee);
  ASSERT_NE(state.club, nullptr);
  EXPECT_EQ(state.club->name, "Driver");
  EXPECT_EQ(state.aim_offset, 0);
  EXPECT_EQ(state.wind.speed, 12);  // 0.5 * 24
  EXPECT_EQ(state.wind.dir, 0);     // 0.5 * 360 - 180
  EXPECT_EQ(draws.taken(), 4u);
}

TEST(SetupHole, WindDrawRoundsHalvesToEven) {
  // The largest double below 1. Times 24 it falls just short of 24 and rounds up to it, so the
  // course's maximum wind can occur.
  const double largest_draw = 1.0 - 0x1p-53;
  struct Case {
    const Course* course;
    double speed_draw, dir_draw;
    int speed, dir;
  };
  // The halves are exact because these draws are binary fractions: 1/64 of 32 is 0.5 and 3/64 of
  // 32 is 1.5. A draw such as 0.1 has no exact double and could miss a tie.
  const Case cases[] = {
      {&COURSES[0], 0.0, 0.0, 0, -180},
      {&COURSES[0], largest_draw, largest_draw, 24, 180},
      {&COURSES[1], largest_draw, 0.25, 32, -90},
      {&COURSES[1], 0.015625, 0.5625, 0, 22},    // 0.5 km/h -> 0; 22.5 degrees -> 22
      {&COURSES[1], 0.046875, 0.4375, 2, -22},   // 1.5 km/h -> 2; -22.5 degrees -> -22
      {&COURSES[2], 0.5, 0.75, 14, 90},
  };
  for (const Case& c : cases) {
    // The first two values feed the weather, so that the case's own draws reach the wind.
    FixedDraws draws{0.5, 0.5, c.speed_draw, c.dir_draw};
    GameState state(draws, *c.course);
    state.setup_hole(0);
    EXPECT_EQ(state.wind.speed, c.speed) << c.course->id << " " << c.speed_draw;
    EXPECT_EQ(state.wind.dir, c.dir) << c.dir_draw;
  }
}

TEST(SetupHole, SuggestedTeeClubOnEveryHole) {
  for (const Course& course : COURSES) {
    FixedDraws draws;
    GameState state(draws, course);
    for (int index = 0; index < 6; ++index) {
      state.setup_hole(index);
      const Hole& hole = state.hole();
      // Par 4 and 5 holes start with the driver; on a par 3 the iron serves up to 160 metres and
      // the wood beyond.
      std::string expected = hole.par >= 4 ? "driver" : hole.length <= 160 ? "iron" : "wood3";
      EXPECT_EQ(state.club->id, expected) << course.id << " hole " << hole.number;
      EXPECT_EQ(state.hole_index, index);
      EXPECT_EQ(hole.number, index + 1);
    }
  }
  // Two par-3 holes spelled out, one on each side of the 160 metre limit, so both clubs are
  // checked without the formula above.
  FixedDraws draws;
  GameState costa(draws, COURSES[1]);
  costa.setup_hole(1);
  EXPECT_EQ(costa.club->name, "Hierro");
  GameState sierra(draws, COURSES[2]);
  sierra.setup_hole(4);
  EXPECT_EQ(sierra.club->name, "Madera 3");
}

TEST(SetupHole, NextHoleKeepsRoundTotals) {
  FixedDraws draws;
  GameState state(draws);
  state.setup_hole(0);
  // Round totals get values unlike their defaults to show they are kept; lie, aim and distance get
  // values setup_hole must replace.
  state.strokes_this_hole = 5;
  state.total_strokes = 5;
  state.fairways_attempted = 1;
  state.fairways_hit = 1;
  state.greens_in_regulation = 1;
  state.total_putts = 2;
  state.fell_in_water = true;
  state.lie = Lie::green;
  state.aim_offset = 10;
  state.distance_remaining = 0.2;
  Weather weather = state.weather;
  state.complete_hole();
  state.setup_hole(1);
  EXPECT_EQ(state.hole_index, 1);
  EXPECT_EQ(state.strokes_this_hole, 0);
  EXPECT_EQ(state.total_strokes, 5);
  EXPECT_EQ(state.scorecard.size(), 1u);
  EXPECT_EQ(state.fairways_attempted, 1);
  EXPECT_EQ(state.fairways_hit, 1);
  EXPECT_EQ(state.greens_in_regulation, 1);
  EXPECT_EQ(state.total_putts, 2);
  EXPECT_TRUE(state.fell_in_water);
  EXPECT_EQ(state.lie, Lie::tee);
  EXPECT_EQ(state.aim_offset, 0);
  EXPECT_EQ(state.distance_remaining, 150.0);
  EXPECT_FALSE(state.gir_evaluated());
  EXPECT_EQ(state.weather.rain, weather.rain);
  EXPECT_EQ(state.weather.green_speed, weather.green_speed);
}

TEST(SetupHole, IndexOutsideTheCourseIsRefused) {
  FixedDraws draws;
  GameState state(draws);
  state.setup_hole(2);
  // Four by now: two for the weather, two for the wind. The count staying put shows that the index
  // is checked before the wind is drawn.
  std::size_t taken = draws.taken();
  EXPECT_THROW(state.setup_hole(6), std::out_of_range);
  EXPECT_THROW(state.setup_hole(-1), std::out_of_range);
  EXPECT_EQ(state.hole_index, 2);
  EXPECT_EQ(state.distance_remaining, 480.0);
  EXPECT_EQ(draws.taken(), taken);
}

TEST(CycleClub, CyclesPerLie) {
  struct Case {
    Lie lie;
    std::vector<std::string> cycle;  // starting from the first allowed club
  };
  // Each run starts with the second allowed club, as the first is selected beforehand, and goes on
  // past the wrap. From the tee, the fifth step returns to the driver and the sixth reaches wood3
  // again.
  const Case cases[] = {
      {Lie::tee, {"wood3", "iron", "short_iron", "wedge", "driver", "wood3"}},
      {Lie::fairway, {"iron", "short_iron", "wedge", "wood3", "iron"}},
      {Lie::rough, {"short_iron", "wedge", "iron", "short_iron"}},
      {Lie::bunker, {"wedge", "short_iron", "wedge"}},
  };
  for (const Case& c : cases) {
    FixedDraws draws;
    GameState state(draws);
    state.setup_hole(0);
    state.lie = c.lie;
    state.club = get_allowed_clubs(c.lie).front();
    for (const std::string& expected : c.cycle) {
      auto [club, changed] = state.cycle_club();
      ASSERT_NE(club, nullptr);
      EXPECT_EQ(club->id, expected) << lie_id(c.lie);
      EXPECT_TRUE(changed);
      EXPECT_EQ(state.club, club);
    }
  }
}

TEST(CycleClub, SingleOrNoAllowedClubChangesNothing) {
  FixedDraws draws;
  GameState state(draws);
  state.setup_hole(0);
  state.lie = Lie::green;
  state.club = find_club("putter");
  auto [club, changed] = state.cycle_club();
  EXPECT_EQ(club, find_club("putter"));
  EXPECT_FALSE(changed);

  state.lie = Lie::water;  // never a resting lie, but the answer is defined
  auto [none, none_changed] = state.cycle_club();
  EXPECT_EQ(none, nullptr);
  EXPECT_FALSE(none_changed);
  EXPECT_EQ(state.club, find_club("putter"));
}

TEST(CycleClub, FromApproachOnTheTeeWrapsToDriver) {
  FixedDraws draws;
  GameState state(draws);
  state.setup_hole(0);
  // The wedge is last in the tee's order, so the next step wraps to the first club.
  state.club = find_club("wedge");
  auto [club, changed] = state.cycle_club();
  EXPECT_EQ(club->name, "Driver");
  EXPECT_TRUE(changed);
}

TEST(CycleClub, ClubNotAllowedHereMovesToTheFirstAllowed) {
  FixedDraws draws;
  GameState state(draws);  // no hole set up: no club yet
  // With no club selected, cycling picks the first one allowed from the initial tee lie instead of
  // stepping past it.
  auto [club, changed] = state.cycle_club();
  EXPECT_EQ(club->id, "driver");
  EXPECT_TRUE(changed);
  state.lie = Lie::bunker;
  // The driver is not allowed from a bunker, so the search fails and the first allowed club is
  // taken.
  state.club = find_club("driver");
  auto [bunker_club, bunker_changed] = state.cycle_club();
  EXPECT_EQ(bunker_club->id, "short_iron");
  EXPECT_TRUE(bunker_changed);
}

TEST(AdjustAim, ClampedToFortyFiveDegrees) {
  FixedDraws draws;
  GameState state(draws);
  state.setup_hole(0);
  struct Step {
    int delta, expected;
  };
  // Order matters, as each step starts from the previous aim. From -10, a step of -35 lands
  // exactly on -45. What the limit cuts off is not remembered: 45 + 5 stays 45, and -5 then gives
  // 40. Adding INT_MAX to that 40 would overflow an int sum.
  const Step steps[] = {{5, 5},   {5, 10},   {-20, -10}, {-35, -45}, {-5, -45},
                        {90, 45}, {5, 45},   {-5, 40},   {INT_MAX, 45}, {INT_MIN, -45}};
  for (const Step& s : steps) {
    EXPECT_EQ(state.adjust_aim(s.delta), s.expected) << s.delta;
    EXPECT_EQ(state.aim_offset, s.expected);
  }
  state.reset_aim();
  EXPECT_EQ(state.aim_offset, 0);
  EXPECT_EQ(state.adjust_aim(5), 5);
}

TEST(CompleteHole, AppendsEntryAndKeepsHoleIndex) {
  FixedDraws draws;
  GameState state(draws);
  state.setup_hole(0);
  state.strokes_this_hole = 3;
  EXPECT_EQ(state.complete_hole(), "Birdie");
  ASSERT_EQ(state.scorecard.size(), 1u);
  const ScorecardEntry& entry = state.scorecard.back();
  EXPECT_EQ(entry.hole, 1);
  EXPECT_EQ(entry.par, 4);
  EXPECT_EQ(entry.strokes, 3);
  EXPECT_EQ(entry.name, "Birdie");
  EXPECT_EQ(state.hole_index, 0);

  state.setup_hole(1);
  // One stroke on a par 3 is two under, hence the eagle's name.
  state.strokes_this_hole = 1;
  EXPECT_EQ(state.complete_hole(), "¡Águila!");
  ASSERT_EQ(state.scorecard.size(), 2u);
  EXPECT_EQ(state.scorecard[1].hole, 2);
  EXPECT_EQ(state.scorecard[1].par, 3);
}

TEST(ResolveShot, WithoutAHoleSetUpIsRefused) {
  FixedDraws draws;
  GameState state(draws);
  std::size_t taken = draws.taken();
  // The club is still null here. The refusal must come before strokes or draws are touched, so
  // that a failed call leaves the round as it was.
  EXPECT_THROW(state.resolve_shot(1.0, 0.0), std::logic_error);
  EXPECT_EQ(state.total_strokes, 0);
  EXPECT_EQ(draws.taken(), taken);
}

TEST(UnderPar, BirdieEagleOrNeitherByStrokesAgainstPar) {
  struct Case {
    int strokes, par;
    // The lowest class is open-ended: 2 on a par 4 is two under, 1 on a par 5 is four under, and
    // both are eagle_or_better.
    UnderPar expected;
  } const cases[] = {
      {2, 3, UnderPar::birdie},          {3, 4, UnderPar::birdie},
      {4, 5, UnderPar::birdie},          {1, 3, UnderPar::eagle_or_better},
      {2, 4, UnderPar::eagle_or_better}, {2, 5, UnderPar::eagle_or_better},
      {1, 5, UnderPar::eagle_or_better}, {3, 3, UnderPar::none},
      {5, 4, UnderPar::none},            {12, 5, UnderPar::none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(under_par(c.strokes, c.par), c.expected) << c.strokes << " on a par " << c.par;
  }
}

}  // namespace
}  // namespace brivelo

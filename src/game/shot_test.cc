/*
 * Plays single shots under controlled conditions and checks distance, angle, lie, penalties and
 * statistics against hand-worked numbers. Most tests start from Round, which clears wind and rain
 * and empties the draw queue, so a jitter of 1.0 leaves the club's plain distance. They then place
 * the ball with at() or change a field, call resolve_shot, and compare both the returned result
 * and the state it leaves. The number of draws taken shows whether the out-of-bounds chance was
 * consulted. The last tests cover the practice range and the angle helpers.
 */
#include "game/shot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "game/game_state.h"
#include "game/testing/fixed_draws.h"

namespace brivelo {
namespace {

using testing::FixedDraws;

// A round on `course` at hole `index`, calm, dry, normal greens; draws are 0.5 (jitter 1.0)
// unless a test queues others.
struct Round {
  explicit Round(const Course& course = COURSES[0], int index = 0)
      : state(std::make_unique<GameState>(draws, course)) {
    // Set-up has to run first: it selects the club and draws a wind, which the next line then
    // replaces with calm.
    state->setup_hole(index);
    state->wind = {};
    state->weather = {false, GreenSpeed::normales};
    // Assignment changes the object in place, so the pointer the GameState holds to it stays
    // valid.
    draws = FixedDraws{};  // the set-up draws are done; count the shot's own from here
  }
  // Puts the ball at `distance` metres in `lie` with `club_id` selected.
  GameState& at(double distance, Lie lie, std::string_view club_id, int strokes = 1) {
    // The default of one stroke already played keeps the next shot from counting as a tee shot;
    // pass 0 to get one. The club is set directly, so it need not be the one the game would
    // suggest.
    state->distance_remaining = distance;
    state->lie = lie;
    state->club = find_club(club_id);
    state->strokes_this_hole = strokes;
    state->total_strokes = strokes;
    return *state;
  }
  // Must stay declared before state: members are built in this order and destroyed in reverse, so
  // the source exists for as long as the GameState uses it.
  FixedDraws draws;
  std::unique_ptr<GameState> state;
};

// The driver's 230 m leaves 320 - 230 = 90 m, well outside the 18 m green, and a good shot that
// misses the green lies on the fairway. The single draw is the jitter.
TEST(ResolveShot, FullDriveFromTheTee) {
  Round round;  // campo_verde hole 1: 320 m par 4, green radius 18
  GameState& s = *round.state;
  ShotResult r = s.resolve_shot(1.0, 0.0);
  EXPECT_EQ(r.club->id, "driver");
  EXPECT_DOUBLE_EQ(r.dist, 230.0);
  EXPECT_EQ(r.tier, Tier::good);
  EXPECT_EQ(r.new_lie, Lie::fairway);
  EXPECT_EQ(s.lie, Lie::fairway);
  EXPECT_DOUBLE_EQ(s.distance_remaining, 90.0);
  EXPECT_EQ(s.strokes_this_hole, 1);
  EXPECT_EQ(s.total_strokes, 1);
  EXPECT_EQ(s.fairways_attempted, 1);
  EXPECT_EQ(s.fairways_hit, 1);
  EXPECT_EQ(s.club->name, "Hierro corto");
  EXPECT_EQ(s.aim_offset, 0);
  EXPECT_FALSE(r.holed || r.penalty_stroke || r.landed_in_water || r.ob_penalty);
  EXPECT_DOUBLE_EQ(r.pan, 0.0);
  EXPECT_EQ(round.draws.taken(), 1u);
}

TEST(ResolveShot, AimReturnsToStraightAfterAShot) {
  Round round;
  round.state->aim_offset = -4;
  round.state->resolve_shot(1.0, 0.0);
  EXPECT_EQ(round.state->aim_offset, 0);
}

// Strength is 20 / 25 = 0.8, so the drift is 0.8 * 10 = 8 degrees, past the 6-degree limit for a
// good shot. The drive loses 5 per cent and ends in the rough, which counts as a fairway attempted
// but missed.
TEST(ResolveShot, CrosswindFromTheLeft) {
  Round round;
  round.state->wind = {20, 90};
  ShotResult r = round.state->resolve_shot(1.0, 0.0);
  EXPECT_EQ(r.tier, Tier::mild);  // drift +8 degrees
  EXPECT_NEAR(r.pan, 8.0 / 45.0, 1e-12);
  EXPECT_NEAR(r.dist, 230.0 * 0.95, 1e-9);  // the tail component of a pure crosswind is nil
  EXPECT_EQ(r.new_lie, Lie::rough);
  EXPECT_EQ(round.state->fairways_hit, 0);
  EXPECT_EQ(round.state->fairways_attempted, 1);

  Round aimed;
  aimed.state->wind = {20, 90};
  aimed.state->aim_offset = -10;  // a = -2
  ShotResult straight = aimed.state->resolve_shot(1.0, 0.0);
  EXPECT_EQ(straight.tier, Tier::good);
  EXPECT_NEAR(straight.pan, -2.0 / 45.0, 1e-12);
}

TEST(ResolveShot, WindAlongTheLineChangesDistance) {
  struct Case {
    Wind wind;
    double factor;
  };
  // The factor is 1 + speed / 25 * 0.15 * cos(dir). At 32 km/h from behind that is 1 + 1.28 * 0.15
  // = 1.192, so winds above the reference speed keep adding distance. With no speed the direction
  // has no effect.
  const Case cases[] = {{{25, 0}, 1.15}, {{25, 180}, 0.85}, {{32, 0}, 1.192}, {{0, 90}, 1.0}};
  for (const Case& c : cases) {
    Round round;
    round.state->wind = c.wind;
    ShotResult r = round.state->resolve_shot(1.0, 0.0);
    EXPECT_NEAR(r.dist, 230.0 * c.factor, 1e-9) << c.wind.speed << "@" << c.wind.dir;
    EXPECT_EQ(r.tier, Tier::good);
  }
}

// Half power on the 18 m putter is 9 m, and half of the 9-degree break gives 4.5 degrees to the
// right, still a good stroke. The 0.3 m left is within the 0.5 m that drops.
TEST(ResolveShot, HalfPuttBreaksAndDrops) {
  Round round;  // hole 1 green slopes right, flat
  GameState& s = round.at(9.3, Lie::green, "putter", 2);
  ShotResult r = s.resolve_shot(0.5, 0.0);
  EXPECT_DOUBLE_EQ(r.dist, 9.0);
  EXPECT_NEAR(r.pan, 4.5 / 45.0, 1e-12);
  EXPECT_EQ(r.tier, Tier::good);
  EXPECT_NEAR(s.distance_remaining, 0.3, 1e-9);
  EXPECT_TRUE(r.holed);
  EXPECT_EQ(r.new_lie, Lie::green);
  EXPECT_EQ(s.club->id, "putter");
  EXPECT_EQ(s.strokes_this_hole, 3);
  EXPECT_EQ(s.total_putts, 1);
}

// Club suggestion and aim reset are skipped once the ball is holed, so the -2 survives, unlike
// after an ordinary shot.
TEST(ResolveShot, HoledBallKeepsClubAndAim) {
  Round round;
  GameState& s = round.at(9.3, Lie::green, "putter", 2);
  s.aim_offset = -2;  // a = -2 + 4.5
  ShotResult r = s.resolve_shot(0.5, 0.0);
  EXPECT_TRUE(r.holed);
  EXPECT_EQ(s.aim_offset, -2);
  EXPECT_EQ(s.club->id, "putter");
}

// 18 * 1.15 for the slope * 1.15 for the speed = 23.805 m. The ball runs 11.805 m past the flag,
// and the putter keeps it on the green however far it rolls.
TEST(ResolveShot, FullPuttDownhillOnFastGreens) {
  Round round(COURSES[0], 1);  // hole 2: no sideways slope, downhill
  GameState& s = round.at(12.0, Lie::green, "putter", 1);
  s.weather.green_speed = GreenSpeed::rapidos;
  ShotResult r = s.resolve_shot(1.0, 0.0);
  EXPECT_NEAR(r.dist, 23.805, 1e-9);
  EXPECT_NEAR(s.distance_remaining, 11.805, 1e-9);
  EXPECT_EQ(s.lie, Lie::green);
  EXPECT_FALSE(r.holed);
  EXPECT_EQ(s.club->id, "putter");
}

TEST(ResolveShot, PuttDistanceFactors) {
  struct Case {
    int hole_index;  // campo_verde: 0 flat, 1 down, 2 up
    GreenSpeed speed;
    bool rain;
    double dist;
  };
  // Slope, green speed and rain multiply independently: uphill on fast greens is 18 * 0.85 * 1.15
  // = 17.595 m. The 40 m start has no bearing on the distance rolled.
  const Case cases[] = {
      {0, GreenSpeed::normales, false, 18.0},     {0, GreenSpeed::lentos, false, 18 * 0.85},
      {2, GreenSpeed::normales, false, 18 * 0.85}, {2, GreenSpeed::rapidos, false, 18 * 0.85 * 1.15},
      {1, GreenSpeed::lentos, false, 18 * 1.15 * 0.85}, {0, GreenSpeed::normales, true, 18 * 0.95},
  };
  for (const Case& c : cases) {
    Round round(COURSES[0], c.hole_index);
    GameState& s = round.at(40.0, Lie::green, "putter");
    s.weather = {c.rain, c.speed};
    EXPECT_NEAR(s.resolve_shot(1.0, 0.0).dist, c.dist, 1e-9) << c.hole_index;
  }
}

TEST(ResolveShot, PuttNeverLeavesTheGreenNorLosesDistanceToItsTier) {
  // Hole 1 has a bunker to the right beside the green (0-30 m); a putt far off line to the
  // right is still on the green, full length, and takes no out-of-bounds draw.
  Round round;
  GameState& s = round.at(10.0, Lie::green, "putter");
  s.aim_offset = 45;
  // The aim and the slope alone make 49.5 degrees, beyond the 32 at which another club would risk
  // going out of bounds. The ball also stops 1 m from the flag, inside the bunker's band.
  ShotResult r = s.resolve_shot(0.5, 1.0);
  EXPECT_EQ(r.tier, Tier::bad);
  EXPECT_DOUBLE_EQ(r.dist, 9.0);
  EXPECT_EQ(r.new_lie, Lie::green);
  EXPECT_FALSE(r.penalty_stroke || r.ob_penalty);
  EXPECT_DOUBLE_EQ(r.pan, 1.0);
  EXPECT_EQ(round.draws.taken(), 1u);
}

// Holing out does not need the putter: the wedge lands 0 m from the flag and so on the green.
// total_putts counts strokes by club, so it stays at zero, and the wedge stays selected.
TEST(ResolveShot, ChipInIsHoled) {
  Round round;
  GameState& s = round.at(40.0, Lie::fairway, "wedge", 2);
  ShotResult r = s.resolve_shot(0.625, 0.0);  // 15 + 40 * 0.625 = 40 m
  EXPECT_TRUE(r.holed);
  EXPECT_EQ(r.new_lie, Lie::green);
  EXPECT_EQ(s.club->id, "wedge");
  EXPECT_EQ(s.total_putts, 0);
  EXPECT_EQ(s.greens_in_regulation, 0);  // three strokes on a par 4
  EXPECT_TRUE(s.gir_evaluated());
}

TEST(ResolveShot, TierLimitsAndFactors) {
  struct Case {
    int aim;
    Tier tier;
    double dist;
    Lie lie;
  };
  // Iron from 200 m on the fairway of hole 6 (no hazard): full power is 160 m.
  const Case cases[] = {
      {6, Tier::good, 160.0, Lie::fairway},  {-6, Tier::good, 160.0, Lie::fairway},
      {7, Tier::mild, 152.0, Lie::rough},    {16, Tier::mild, 152.0, Lie::rough},
      {-16, Tier::mild, 152.0, Lie::rough},  {17, Tier::bad, 136.0, Lie::rough},
      {32, Tier::bad, 136.0, Lie::rough},
  };
  for (const Case& c : cases) {
    Round round(COURSES[0], 5);
    GameState& s = round.at(200.0, Lie::fairway, "iron");
    s.aim_offset = c.aim;
    ShotResult r = s.resolve_shot(1.0, 0.0);
    EXPECT_EQ(r.tier, c.tier) << c.aim;
    EXPECT_NEAR(r.dist, c.dist, 1e-9) << c.aim;
    EXPECT_EQ(r.new_lie, c.lie) << c.aim;
    EXPECT_EQ(round.draws.taken(), 1u) << "no out-of-bounds draw at " << c.aim;
  }
}

// Mild loses 5 per cent, giving 152 m. From 178 m that ends 26 m out, in the rough; from 170 m it
// ends at 18 m, and the radius itself counts as green.
TEST(ResolveShot, MildShotsReachTheGreenWithinItsRadius) {
  Round round;  // radius 18
  GameState& s = round.at(178.0, Lie::fairway, "iron");
  s.aim_offset = 10;
  ShotResult r = s.resolve_shot(1.0, 0.0);  // 152 m, 26 m short
  EXPECT_EQ(r.new_lie, Lie::rough);
  Round near;
  GameState& t = near.at(170.0, Lie::fairway, "iron");
  t.aim_offset = 10;
  EXPECT_EQ(t.resolve_shot(1.0, 0.0).new_lie, Lie::green);  // 18 m: on the edge of the green
}

TEST(ResolveShot, HazardBandsIncludeBothEnds) {
  // A bad iron shot (aim 20, full power) travels 136 m.
  struct Case {
    int hole_index;
    double before;
    int aim;
    Lie lie;
  };
  // The remaining distance is before - 136, so each start picks a point just inside or just
  // outside a band. In the 150 m row the ball ends 14 m out on the left, where the bunker does not
  // apply and the 18 m radius makes it green.
  const Case cases[] = {
      {0, 166.0, 20, Lie::bunker},   // hole 1, bunker right 0-30: ends exactly 30 m out
      {0, 166.5, 20, Lie::rough},    // 30.5 m: beyond the band
      {0, 136.0, 20, Lie::bunker},   // 0 m: beside the green, inside its radius, still the bunker
      {0, 150.0, -20, Lie::green},   // the bunker is on the other side
      {2, 316.0, 20, Lie::water},    // hole 3, water right 180-230: 180 m
      {2, 315.5, 20, Lie::rough},    // 179.5 m
      {2, 366.0, 20, Lie::water},    // 230 m
      {2, 366.5, 20, Lie::rough},    // 230.5 m
      {2, 366.0, -20, Lie::rough},   // wrong side
  };
  for (const Case& c : cases) {
    Round round(COURSES[0], c.hole_index);
    GameState& s = round.at(c.before, Lie::fairway, "iron");
    s.aim_offset = c.aim;
    ShotResult r = s.resolve_shot(1.0, 0.0);
    EXPECT_EQ(r.tier, Tier::bad);
    Lie landed = r.landed_in_water ? Lie::water : r.new_lie;  // water is dropped in the rough
    // Comparing identifier texts makes a failure print names such as "water" instead of raw enum
    // values.
    EXPECT_EQ(lie_id(landed), lie_id(c.lie))
        << "hole " << c.hole_index + 1 << " from " << c.before << " aim " << c.aim;
  }
}

// Both distances end inside the right-hand bunker's band, 11 m and 17.25 m from the flag, yet
// landing_lie looks at the hazard only for the bad tier. All three shots are also within the
// green's radius.
TEST(ResolveShot, GoodOrMildShotsNeverFindAHazard) {
  for (int aim : {0, 10, 16}) {
    Round round;
    GameState& s = round.at(136.0, Lie::fairway, "iron");
    s.aim_offset = aim;
    ShotResult r = s.resolve_shot(0.5, 0.0);  // 125 m (118.75 mild): ends inside the 0-30 band
    EXPECT_NE(r.new_lie, Lie::bunker) << aim;
    EXPECT_FALSE(r.penalty_stroke || r.ob_penalty) << aim;
  }
}

// A bunker costs distance options but no stroke: the count goes from 1 to 2, the ball stays 30 m
// out, and the club is chosen anew for sand.
TEST(ResolveShot, BunkerIsTheNewLieWithoutPenalty) {
  Round round;
  GameState& s = round.at(166.0, Lie::fairway, "iron");
  s.aim_offset = 20;
  ShotResult r = s.resolve_shot(1.0, 0.0);
  EXPECT_EQ(r.new_lie, Lie::bunker);
  EXPECT_EQ(s.strokes_this_hole, 2);
  EXPECT_DOUBLE_EQ(s.distance_remaining, 30.0);
  EXPECT_EQ(s.club->id, "wedge");
  EXPECT_FALSE(r.penalty_stroke);
}

TEST(ResolveShot, OutOfBoundsNeedsMoreThanThirtyTwoDegreesAndALowDraw) {
  struct Case {
    int aim;
    double ob_draw;
    bool ob;
    std::size_t draws;
  };
  // The out-of-bounds draw must be strictly below 0.15, so 0.1499 is out and 0.15 is in. The
  // 32-degree row leaves its queued 0.0 untouched, which the draw count of 1 confirms.
  const Case cases[] = {
      {32, 0.0, false, 1},  {33, 0.0, true, 2},     {-33, 0.1499, true, 2},
      {33, 0.15, false, 2}, {-45, 0.9, false, 2},
  };
  for (const Case& c : cases) {
    Round round(COURSES[0], 5);  // no hazard
    GameState& s = round.at(200.0, Lie::fairway, "iron", 2);
    s.aim_offset = c.aim;
    // The first value feeds the jitter, the second the out-of-bounds chance; swapping them would
    // change the distance instead.
    round.draws.push({0.5, c.ob_draw});
    ShotResult r = s.resolve_shot(1.0, 0.0);
    EXPECT_EQ(r.ob_penalty, c.ob) << c.aim << " " << c.ob_draw;
    EXPECT_EQ(round.draws.taken(), c.draws) << c.aim;
    // Out of bounds adds two strokes, 2 to 4, and restores lie and distance; otherwise the ball
    // lies 64 m out in the rough after one stroke more.
    if (c.ob) {
      EXPECT_EQ(r.new_lie, Lie::fairway);
      EXPECT_DOUBLE_EQ(s.distance_remaining, 200.0);
      EXPECT_EQ(s.strokes_this_hole, 4);
    } else {
      EXPECT_EQ(r.new_lie, Lie::rough);
      EXPECT_EQ(s.strokes_this_hole, 3);
    }
  }
}

// Stroke and distance from the tee: the ball goes back to 300 m on the tee with two strokes
// counted. The lie is not rough, so the driver is suggested again.
TEST(ResolveShot, OutOfBoundsFromTheTee) {
  Round round(COURSES[0], 5);  // hole 6: 300 m par 4, no hazard
  GameState& s = *round.state;
  s.aim_offset = -40;
  round.draws.push({0.5, 0.1});
  ShotResult r = s.resolve_shot(1.0, 0.0);
  EXPECT_TRUE(r.ob_penalty);
  EXPECT_FALSE(r.penalty_stroke || r.landed_in_water || r.holed);
  EXPECT_EQ(r.tier, Tier::bad);
  EXPECT_NEAR(r.pan, -40.0 / 45.0, 1e-12);
  EXPECT_EQ(r.new_lie, Lie::tee);
  EXPECT_EQ(s.lie, Lie::tee);
  EXPECT_DOUBLE_EQ(s.distance_remaining, 300.0);
  EXPECT_EQ(s.strokes_this_hole, 2);
  EXPECT_EQ(s.total_strokes, 2);
  EXPECT_EQ(s.fairways_attempted, 1);
  EXPECT_EQ(s.fairways_hit, 0);
  EXPECT_EQ(s.club->id, "driver");
  EXPECT_EQ(s.aim_offset, 0);

  // Two strokes are already on the hole, so the fairway counters stay put even though this drive
  // finds the fairway, 70 m out.
  s.resolve_shot(1.0, 0.0);  // the replayed drive is no tee shot
  EXPECT_EQ(s.lie, Lie::fairway);
  EXPECT_EQ(s.fairways_attempted, 1);
  EXPECT_EQ(s.fairways_hit, 0);
  EXPECT_EQ(s.strokes_this_hole, 3);
}

// The ball stops 14 m out on the left, inside the 0-25 band. It is dropped where it was struck
// from, still 150 m out but now in the rough, and the iron is chosen for that lie. A par 3 has no
// fairway to attempt, and the ball has not reached the green, so regulation is still open.
TEST(ResolveShot, WaterFromAParThreeTee) {
  Round round(COURSES[0], 1);  // hole 2: 150 m par 3, water left 0-25
  GameState& s = *round.state;
  ASSERT_EQ(s.club->id, "iron");
  s.aim_offset = -20;
  ShotResult r = s.resolve_shot(1.0, 0.0);  // 136 m, 14 m short and left
  EXPECT_TRUE(r.penalty_stroke);
  EXPECT_TRUE(r.landed_in_water);
  EXPECT_FALSE(r.ob_penalty);
  EXPECT_TRUE(s.fell_in_water);
  EXPECT_EQ(r.new_lie, Lie::rough);
  EXPECT_EQ(s.lie, Lie::rough);
  EXPECT_DOUBLE_EQ(s.distance_remaining, 150.0);
  EXPECT_EQ(s.strokes_this_hole, 2);
  EXPECT_EQ(s.fairways_attempted, 0);
  EXPECT_FALSE(s.gir_evaluated());
  EXPECT_TRUE(s.club->allowed_lies.contains(Lie::rough));
  EXPECT_EQ(s.club->id, "iron");
}

// The tailwind factor 1.15 and the bad-tier factor 0.85 combine so that the drive stops inside the
// 250-300 band. The penalty drop in the rough is the lie that decides the fairway statistic.
TEST(ResolveShot, ParFiveTeeShotIntoWaterIsAttemptedNotHit) {
  Round round(COURSES[1], 2);  // costa_brava hole 3: 500 m par 5, water left 250-300
  GameState& s = *round.state;
  s.wind = {25, 0};
  s.aim_offset = -20;
  ShotResult r = s.resolve_shot(1.0, 0.0);  // 230 * 1.15 * 0.85 = 224.825 m: 275 m out
  EXPECT_TRUE(r.landed_in_water);
  EXPECT_EQ(s.fairways_attempted, 1);
  EXPECT_EQ(s.fairways_hit, 0);
}

// 240 - 230 leaves 10 m, inside the 18 m radius. A green reached from the tee counts as a fairway
// hit, and one stroke is within the two a par 4 allows.
TEST(ResolveShot, TeeShotOntoAParFourGreenIsAFairwayHitAndAGreenInRegulation) {
  Round round;
  round.state->distance_remaining = 240.0;
  ShotResult r = round.state->resolve_shot(1.0, 0.0);  // 10 m from the flag
  EXPECT_EQ(r.new_lie, Lie::green);
  EXPECT_EQ(round.state->fairways_hit, 1);
  EXPECT_EQ(round.state->fairways_attempted, 1);
  EXPECT_EQ(round.state->greens_in_regulation, 1);
  EXPECT_EQ(round.state->club->id, "putter");
}

TEST(ResolveShot, GreenInRegulationJudgedOnceOnFirstArrival) {
  Round round;  // par 4: green in two or fewer
  GameState& s = *round.state;
  s.resolve_shot(1.0, 0.0);  // 90 m out, fairway
  s.resolve_shot(0.8, 0.0);  // short iron 50 + 45 * 0.8 = 86 m: on the green in two
  EXPECT_EQ(s.lie, Lie::green);
  EXPECT_EQ(s.greens_in_regulation, 1);
  // Rolls 1.8 m of the remaining 4, so the ball stays out of the hole and on the green, where a
  // second judgement would show up as a count of 2.
  s.resolve_shot(0.1, 0.0);  // a putt: still on the green, not judged again
  EXPECT_EQ(s.greens_in_regulation, 1);
  EXPECT_TRUE(s.gir_evaluated());

  // Third stroke on a par 4: too late for regulation, but the judgement is still marked as made.
  Round late;
  GameState& t = late.at(90.0, Lie::rough, "short_iron", 2);
  t.resolve_shot(0.8, 0.0);  // 86 m: 4 m short, on the green in three
  EXPECT_EQ(t.lie, Lie::green);
  EXPECT_EQ(t.greens_in_regulation, 0);
  EXPECT_TRUE(t.gir_evaluated());
  // With one stroke on record the next arrival would be the second, good enough for a par 4; the
  // flag set earlier is what keeps the counter at 0.
  t.strokes_this_hole = 1;  // even a later arrival that would qualify is not judged again
  t.lie = Lie::fairway;
  t.distance_remaining = 40.0;
  t.club = find_club("wedge");
  t.resolve_shot(0.5, 0.0);  // 35 m: 5 m short, on the green
  EXPECT_EQ(t.greens_in_regulation, 0);
}

TEST(ResolveShot, HoleInOneCountsAsAGreenInRegulation) {
  Round round(COURSES[0], 1);  // 150 m par 3
  GameState& s = round.at(150.0, Lie::tee, "iron", 0);
  // The iron spans 90 to 160 m, so 60 / 70 of its range adds 60 m and reaches exactly 150. Any
  // rounding error is far below the 0.5 m holing limit. One stroke meets par 3 - 2 = 1.
  ShotResult r = s.resolve_shot(60.0 / 70.0, 0.0);
  EXPECT_TRUE(r.holed);
  EXPECT_EQ(s.strokes_this_hole, 1);
  EXPECT_EQ(s.greens_in_regulation, 1);
  EXPECT_EQ(s.complete_hole(), "¡Águila!");
}

// The iron goes 160 m from 100 m out. The distance left is the absolute difference, 60 m, and
// carries no record of which side of the flag the ball is on.
TEST(ResolveShot, PassingTheFlagMeasuresTheOvershoot) {
  Round round;
  GameState& s = round.at(100.0, Lie::fairway, "iron");
  s.resolve_shot(1.0, 0.0);
  EXPECT_DOUBLE_EQ(s.distance_remaining, 60.0);
  EXPECT_EQ(s.lie, Lie::fairway);
}

// 18 * 0.05 = 0.9 m is raised to the 1 m minimum, and the raised value is what comes off the
// distance to the flag.
TEST(ResolveShot, ShortestShotTravelsOneMetre) {
  Round round;
  GameState& s = round.at(3.0, Lie::green, "putter");
  ShotResult r = s.resolve_shot(0.05, 0.0);  // 0.9 m computed
  EXPECT_DOUBLE_EQ(r.dist, 1.0);
  EXPECT_DOUBLE_EQ(s.distance_remaining, 2.0);
  EXPECT_FALSE(r.holed);
}

TEST(ResolveShot, JitterSpansFourPerCentEitherWay) {
  // A draw of 0 gives the shortest shot, factor 0.96; 0.25 gives 0.98; 0.999 gives 1.03992, just
  // under the open upper end of 1.04.
  for (double u : {0.0, 0.25, 0.999}) {
    Round round;
    round.draws.push({u});
    ShotResult r = round.state->resolve_shot(1.0, 0.0);
    EXPECT_NEAR(r.dist, 230.0 * (0.96 + 0.08 * u), 1e-9) << u;
  }
}

TEST(ResolveShot, PanIsFullBeyondFortyFiveDegrees) {
  struct Case {
    int aim;
    double error;
    double pan;
  };
  // Aim 45 with full error makes 67 degrees with the driver's deviation of 22, and pan stops at 1.
  // Half an error alone is 11 degrees, 11 / 45. Pan comes from the angle before the landing is
  // decided, so the lie does not affect it.
  const Case cases[] = {{45, 0.0, 1.0}, {45, 1.0, 1.0}, {-45, -1.0, -1.0}, {-30, 0.0, -30.0 / 45},
                        {0, 0.5, 11.0 / 45}};
  for (const Case& c : cases) {
    Round round;
    round.state->aim_offset = c.aim;
    EXPECT_NEAR(round.state->resolve_shot(1.0, c.error).pan, c.pan, 1e-12) << c.aim;
  }
}

// The error is a fraction of the club's deviation, negative to the left: -0.5 * 22 = -11 degrees,
// between the 6 and 16 degree limits and therefore mild.
TEST(ResolveShot, SwingErrorScalesByTheClubsDeviation) {
  Round round;  // driver, deviation 22
  ShotResult r = round.state->resolve_shot(1.0, -0.5);  // -11 degrees
  EXPECT_EQ(r.tier, Tier::mild);
  EXPECT_NEAR(r.pan, -11.0 / 45.0, 1e-12);
}

TEST(PracticeShot, DistanceTierAndPan) {
  struct Case {
    std::string_view club;
    int aim;
    double power, error;
    Tier tier;
    double dist, pan;
  };
  // Power 0 with the driver still carries its minimum, 190 m, before the tier factor. The wedge
  // adds its deviation of 6 to the aim: -10 - 6 = -16, the last mild angle. The putter at 20
  // degrees loses 15 per cent, which it would not in a round, and its 0.9 m stroke is raised to 1
  // m.
  const Case cases[] = {
      {"driver", 0, 1.0, 0.0, Tier::good, 230.0, 0.0},
      {"driver", 0, 0.0, 0.5, Tier::mild, 190.0 * 0.95, 11.0 / 45},
      {"wedge", -10, 0.5, -1.0, Tier::mild, 35.0 * 0.95, -16.0 / 45},
      {"putter", 20, 1.0, 0.0, Tier::bad, 18.0 * 0.85, 20.0 / 45},
      {"putter", 0, 0.05, 0.0, Tier::good, 1.0, 0.0},
      {"iron", 45, 1.0, 1.0, Tier::bad, 160.0 * 0.85, 1.0},
      {"iron", 6, 1.0, 0.0, Tier::good, 160.0, 6.0 / 45},
  };
  for (const Case& c : cases) {
    FixedDraws draws;
    PracticeShotResult r = resolve_practice_shot(*find_club(c.club), c.aim, c.power, c.error, draws);
    EXPECT_EQ(r.club, find_club(c.club));
    EXPECT_EQ(r.tier, c.tier) << c.club << " " << c.aim;
    EXPECT_NEAR(r.dist, c.dist, 1e-9) << c.club << " " << c.aim;
    EXPECT_NEAR(r.pan, c.pan, 1e-12) << c.club << " " << c.aim;
    // One draw even for the iron far off line: the range has no out-of-bounds chance.
    EXPECT_EQ(draws.taken(), 1u);
  }
}

// The limits apply to the size of the angle, whatever its sign, and include the boundary value; a
// ten-thousandth of a degree more moves to the next tier.
TEST(TierAndPan, Limits) {
  EXPECT_EQ(tier_for_angle(6.0), Tier::good);
  EXPECT_EQ(tier_for_angle(-6.0), Tier::good);
  EXPECT_EQ(tier_for_angle(6.0001), Tier::mild);
  EXPECT_EQ(tier_for_angle(16.0), Tier::mild);
  EXPECT_EQ(tier_for_angle(16.0001), Tier::bad);
  EXPECT_DOUBLE_EQ(pan_for_angle(90), 1.0);
  EXPECT_DOUBLE_EQ(pan_for_angle(-45), -1.0);
  EXPECT_DOUBLE_EQ(pan_for_angle(22.5), 0.5);
  EXPECT_EQ(tier_id(Tier::good), "good");
  EXPECT_EQ(tier_id(Tier::mild), "mild");
  EXPECT_EQ(tier_id(Tier::bad), "bad");
}

}  // namespace
}  // namespace brivelo

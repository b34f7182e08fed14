#include "game/friends_game.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "game/testing/fixed_draws.h"
#include "game/testing/friends_shots.h"

namespace brivelo {
namespace {

using testing::FixedDraws;
using testing::shoot_to;

// Dry, normal greens; then a calm wind for the first hole (speed draw 0, direction 0).
constexpr double DRY = 0.9, NORMAL_GREENS = 0.5, CALM = 0.0, STRAIGHT = 0.5;

std::vector<std::string> names(std::size_t count) {
  const std::vector<std::string> all = {"Ana", "Luis", "Eva", "Pablo"};
  return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count)};
}

// Puts a player's ball where a test wants it on the current hole.
void place(FriendsGame& game, std::size_t who, int strokes, double distance, bool holed = false) {
  FriendsPlayer& player = game.player(who);
  player.state.strokes_this_hole = strokes;
  player.state.distance_remaining = distance;
  player.state.lie = Lie::fairway;
  player.holed_out = holed;
}

TEST(FriendsGameSetUp, TwoToFourPlayers) {
  for (std::size_t count : {0u, 1u, 5u}) {
    FixedDraws draws;
    std::vector<std::string> too_few_or_many(count, "Ana");
    EXPECT_THROW(FriendsGame(draws, COURSES[0], too_few_or_many), std::invalid_argument) << count;
  }
  for (std::size_t count : {2u, 3u, 4u}) {
    FixedDraws draws;
    FriendsGame game(draws, COURSES[0], names(count));
    ASSERT_EQ(game.players().size(), count);
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(game.players()[i].name, names(count)[i]);
  }
}

TEST(FriendsGameSetUp, OneWeatherAndOneWindPerHoleForEveryone) {
  FixedDraws draws{0.1, 0.9};  // rain, slow greens
  FriendsGame game(draws, COURSES[1], names(3));
  EXPECT_EQ(draws.taken(), 2u);  // the weather once, not once per player
  EXPECT_TRUE(game.weather().rain);
  for (const FriendsPlayer& player : game.players()) {
    EXPECT_TRUE(player.state.weather.rain);
    EXPECT_EQ(player.state.weather.green_speed, GreenSpeed::lentos);
    EXPECT_EQ(player.state.course, &COURSES[1]);
  }
  for (int hole : {0, 1}) {
    draws.push({0.75, 0.25});  // 24 km/h, towards -90 degrees
    const std::size_t before = draws.taken();
    game.setup_hole(hole);
    EXPECT_EQ(draws.taken() - before, 2u);
    EXPECT_EQ(game.wind().speed, 24);
    EXPECT_EQ(game.wind().dir, -90);
    for (const FriendsPlayer& player : game.players()) {
      EXPECT_EQ(player.state.hole_index, hole);
      EXPECT_EQ(player.state.wind.speed, 24);
      EXPECT_EQ(player.state.wind.dir, -90);
      EXPECT_EQ(player.state.lie, Lie::tee);
      EXPECT_EQ(player.state.distance_remaining, COURSES[1].holes[static_cast<std::size_t>(hole)].length);
      EXPECT_FALSE(player.holed_out);
    }
  }
  EXPECT_THROW(game.setup_hole(6), std::out_of_range);
  EXPECT_EQ(game.hole_index(), 1);
}

// A player's ball flies as it would in a round alone under the same weather, wind and draws.
TEST(FriendsGameSetUp, EachBallPlaysAsInARoundAlone) {
  FixedDraws alone_draws{0.1, 0.2, 0.6, 0.8, 0.3};  // weather, wind, a shot's jitter
  GameState alone(alone_draws, COURSES[2]);
  alone.setup_hole(0);
  alone.adjust_aim(-10);
  const ShotResult expected = alone.resolve_shot(0.8, 0.3);

  FixedDraws draws{0.1, 0.2, 0.6, 0.8, 0.3};
  FriendsGame game(draws, COURSES[2], names(2));
  game.setup_hole(0);
  game.player(0).state.adjust_aim(-10);
  const FriendsShot shot = game.play_shot(0.8, 0.3);
  EXPECT_EQ(shot.player, 0u);
  EXPECT_EQ(shot.result.dist, expected.dist);
  EXPECT_EQ(shot.result.tier, expected.tier);
  EXPECT_EQ(shot.result.pan, expected.pan);
  EXPECT_EQ(shot.result.new_lie, expected.new_lie);
  const GameState& played = game.players()[0].state;
  EXPECT_EQ(played.distance_remaining, alone.distance_remaining);
  EXPECT_EQ(played.club, alone.club);
  EXPECT_EQ(played.strokes_this_hole, 1);
  // The other player's ball, club and aim are untouched.
  EXPECT_EQ(game.players()[1].state.strokes_this_hole, 0);
  EXPECT_EQ(game.players()[1].state.aim_offset, 0);
  EXPECT_EQ(game.players()[1].state.distance_remaining, COURSES[2].holes[0].length);
}

TEST(FriendsGameTurns, FirstTeeInTheOrderEntered) {
  FixedDraws draws{DRY, NORMAL_GREENS, CALM, STRAIGHT};
  FriendsGame game(draws, COURSES[0], names(4));
  EXPECT_FALSE(game.current());  // no hole yet
  game.setup_hole(0);
  // Whatever the first drives leave, the others still tee off in turn.
  const double lefts[] = {90.0, 130.0, 110.0, 100.0};
  for (std::size_t who = 0; who < 4; ++who) {
    ASSERT_EQ(game.current(), who);
    EXPECT_EQ(shoot_to(game, lefts[who]).player, who);
  }
  EXPECT_EQ(game.current(), 1u);  // now the farthest: 130 m
}

// Once everyone has teed off: the farthest ball not yet holed; equal distances go to the one who
// teed off earlier (tee order here: 0, 1, 2, 3).
TEST(FriendsGameTurns, FarthestPlaysNextHoledWait) {
  struct Case {
    const char* what;
    double distance[4];
    bool holed[4];
    std::size_t expected;
  };
  const Case cases[] = {
      {"farthest first", {50, 120, 80, 119.99}, {}, 1},
      {"a holed ball waits", {0, 30, 40, 10}, {false, false, true, false}, 1},
      {"equal: earlier tee", {60, 80, 80, 20}, {}, 1},
      {"equal, all four", {40, 40, 40, 40}, {}, 0},
      {"equal, first holed", {40, 40, 40, 40}, {true, false, false, false}, 1},
      {"only one left", {0, 0, 0, 3}, {true, true, true, false}, 3},
  };
  for (const Case& c : cases) {
    FixedDraws draws;
    FriendsGame game(draws, COURSES[0], names(4));
    game.setup_hole(0);
    for (std::size_t i = 0; i < 4; ++i) place(game, i, 2, c.distance[i], c.holed[i]);
    EXPECT_EQ(game.current(), c.expected) << c.what;
    EXPECT_FALSE(game.hole_over()) << c.what;
  }
}

TEST(FriendsGameTurns, PlayerStillOnTheTeeComesBeforeTheFarthest) {
  FixedDraws draws;
  FriendsGame game(draws, COURSES[0], names(3));
  game.setup_hole(0);
  place(game, 0, 1, 300.0);  // a poor drive, farther than anyone but still played
  place(game, 1, 3, 320.0);  // back on the tee after going out of bounds: has teed off
  EXPECT_EQ(game.current(), 2u);
  place(game, 2, 1, 100.0);
  EXPECT_EQ(game.current(), 1u);
}

TEST(FriendsGameTurns, HoledPlayerWaitsAndHoleEndsWithTheLast) {
  FixedDraws draws{DRY, NORMAL_GREENS, CALM, STRAIGHT};
  FriendsGame game(draws, COURSES[0], names(2));
  game.setup_hole(0);
  shoot_to(game, 120.0);
  shoot_to(game, 110.0);
  const FriendsShot holed = shoot_to(game, 0.0);  // Ana from 120 m
  EXPECT_EQ(holed.player, 0u);
  ASSERT_TRUE(holed.result.holed);
  EXPECT_EQ(holed.score_name, "¡Águila!");
  EXPECT_TRUE(game.players()[0].holed_out);
  ASSERT_EQ(game.players()[0].state.scorecard.size(), 1u);
  EXPECT_EQ(game.players()[0].state.scorecard[0].strokes, 2);
  // Luis plays on alone, however far he is from the flag.
  const FriendsShot next = shoot_to(game, 30.0);
  EXPECT_EQ(next.player, 1u);
  EXPECT_FALSE(next.score_name);
  EXPECT_EQ(game.current(), 1u);
  EXPECT_FALSE(game.hole_over());
  EXPECT_EQ(shoot_to(game, 0.0).score_name, "Birdie");
  EXPECT_TRUE(game.hole_over());
  EXPECT_FALSE(game.round_over());
  EXPECT_FALSE(game.current());
  EXPECT_THROW(game.play_shot(0.5, 0.0), std::logic_error);
  EXPECT_EQ(game.players()[1].state.total_strokes, 3);  // the refused shot changed nothing
}

// The next tee: the last hole's strokes, fewest first, ties in the order of the last tee.
TEST(FriendsGameTurns, HonourOnLaterTees) {
  struct Case {
    std::vector<int> first_hole, second_hole;
    std::vector<std::size_t> second_tee, third_tee;
  };
  const Case cases[] = {
      {{5, 4, 4, 3}, {4, 4, 4, 4}, {3, 1, 2, 0}, {3, 1, 2, 0}},  // ties keep the last tee's order
      {{4, 4, 4, 4}, {6, 5, 4, 3}, {0, 1, 2, 3}, {3, 2, 1, 0}},
      {{3, 5, 4, 5}, {4, 3, 4, 4}, {0, 2, 1, 3}, {1, 0, 2, 3}},
  };
  for (const Case& c : cases) {
    FixedDraws draws;
    FriendsGame game(draws, COURSES[0], names(4));
    game.setup_hole(0);
    for (std::size_t i = 0; i < 4; ++i) place(game, i, c.first_hole[i], 0.0, true);
    EXPECT_TRUE(game.hole_over());
    game.setup_hole(1);
    EXPECT_EQ(std::vector<std::size_t>(game.tee_order().begin(), game.tee_order().end()), c.second_tee);
    EXPECT_EQ(game.current(), c.second_tee.front());
    for (std::size_t i = 0; i < 4; ++i) place(game, i, c.second_hole[i], 0.0, true);
    EXPECT_EQ(game.hole_ranking(), c.third_tee);
    game.setup_hole(2);
    EXPECT_EQ(std::vector<std::size_t>(game.tee_order().begin(), game.tee_order().end()), c.third_tee);
  }
}

TEST(FriendsGameResult, TiesSharePlacesInTheOrderEntered) {
  struct Case {
    std::vector<int> totals;
    std::vector<std::size_t> players;
    std::vector<int> places;
  };
  const Case cases[] = {
      {{26, 24, 30, 26}, {1, 0, 3, 2}, {1, 2, 2, 4}},
      {{24, 24, 25}, {0, 1, 2}, {1, 1, 3}},
      {{30, 28}, {1, 0}, {1, 2}},
      {{27, 27, 27, 27}, {0, 1, 2, 3}, {1, 1, 1, 1}},
      {{25, 24, 24, 24}, {1, 2, 3, 0}, {1, 1, 1, 4}},
  };
  for (const Case& c : cases) {
    FixedDraws draws;
    FriendsGame game(draws, COURSES[0], names(c.totals.size()));
    for (std::size_t i = 0; i < c.totals.size(); ++i) game.player(i).state.total_strokes = c.totals[i];
    std::vector<std::size_t> players;
    std::vector<int> places;
    for (const FriendsPlace& entry : game.round_ranking()) {
      players.push_back(entry.player);
      places.push_back(entry.place);
    }
    EXPECT_EQ(players, c.players) << c.totals[0];
    EXPECT_EQ(places, c.places) << c.totals[0];
  }
}

TEST(FriendsGameResult, DiffToParCountsCompletedHoles) {
  FixedDraws draws;
  GameState state(draws);
  EXPECT_EQ(diff_to_par_so_far(state), 0);
  state.scorecard = {{1, 4, 3, "Birdie"}, {2, 3, 5, "Doble bogey"}, {3, 5, 5, "Par"}};
  EXPECT_EQ(diff_to_par_so_far(state), 1);
  state.scorecard.push_back({4, 4, 2, "¡Águila!"});
  EXPECT_EQ(diff_to_par_so_far(state), -1);
}

}  // namespace
}  // namespace brivelo

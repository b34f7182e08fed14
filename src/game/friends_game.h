// FriendsGame: a round for two to four players on one course and one keyboard, taking turns as
// golfers do. Each player has a GameState of their own (ball, strokes, club, aim, scorecard),
// played exactly as a round alone; the weather is drawn once for everyone and each hole's wind
// once for the hole. Created and used on the UI thread only; needs no locking.
//
// Turns: on the first tee the players play in the order entered; on every later tee in the order
// of the last hole's strokes, fewest first, ties keeping the order they teed off in on that hole.
// Once everyone has teed off (played a stroke on the hole, penalties included), the player whose
// ball is farthest from the flag plays next; equal distances go to the one who teed off earlier.
// A player who holes out waits; the hole is over when the last player holes out.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "game/courses.h"
#include "game/game_state.h"
#include "game/random.h"
#include "game/shot.h"
#include "game/weather.h"

namespace brivelo {

// Two to four players share a keyboard: more would wait too long between their shots.
inline constexpr std::size_t FRIENDS_MIN_PLAYERS = 2;
inline constexpr std::size_t FRIENDS_MAX_PLAYERS = 4;

struct FriendsPlayer {
  std::string name;
  GameState state;         // the player's own round; its weather and wind are the shared ones
  bool holed_out = false;  // holed on the current hole and waiting for the others
};

// One stroke of a game with friends.
struct FriendsShot {
  std::size_t player = 0;  // index of who played it, in the order entered
  ShotResult result;
  // When the ball dropped: the hole's score name, as GameState::complete_hole gave it (the
  // player's scorecard entry is already appended).
  std::optional<std::string> score_name;
};

// A player's place in the round's result: players with equal totals share a place, and the
// next place skips the shared ones (1, 2, 2, 4).
struct FriendsPlace {
  std::size_t player = 0;  // index in the order entered
  int place = 1;           // 1-based
};

class FriendsGame {
 public:
  // A game on `course` (which must outlive it; the COURSES rows do) for these players, in the
  // order entered. Draws the weather (two draws); sets up no hole. Throws std::invalid_argument
  // for fewer than FRIENDS_MIN_PLAYERS or more than FRIENDS_MAX_PLAYERS names.
  FriendsGame(UniformSource& draws, const Course& course, const std::vector<std::string>& names);

  const Course& course() const { return *_course; }
  const Weather& weather() const { return _weather; }
  std::span<const FriendsPlayer> players() const { return _players; }
  // A player's record, to change their club and aim; throws std::out_of_range past the last.
  FriendsPlayer& player(std::size_t index) { return _players.at(index); }
  // The current hole's index, 0..5, and its shared wind (meaningful once a hole is set up).
  int hole_index() const { return _hole_index; }
  const Wind& wind() const { return _wind; }

  // Makes hole `index` current for everyone: one wind drawn (two draws) for all, every ball on
  // the tee, and the order of play from the tee. Throws std::out_of_range outside 0..5
  // (nothing changes then).
  void setup_hole(int index);
  // The order of play from the current hole's tee, as indices in the order entered.
  std::span<const std::size_t> tee_order() const { return _tee_order; }

  // Whose turn it is (index in the order entered); nothing when the hole is over or no hole
  // has been set up.
  std::optional<std::size_t> current() const;
  bool hole_over() const;
  // The last hole is over: the round's result can be told.
  bool round_over() const;

  // The player whose turn it is plays one stroke (power 0..1, swing error -1..1) as in a
  // round alone; when the ball drops, their hole is scored and they wait. Throws
  // std::logic_error when nobody is to play (nothing changes then).
  FriendsShot play_shot(double power, double swing_error);

  // The players by their strokes on the current hole, fewest first, ties in this hole's tee
  // order: the order of the hole's result and of the next tee.
  std::vector<std::size_t> hole_ranking() const;
  // The players by total strokes, fewest first, ties in the order entered, with shared places.
  std::vector<FriendsPlace> round_ranking() const;

 private:
  UniformSource* _draws;  // never null
  const Course* _course;  // never null
  Weather _weather;
  Wind _wind;
  std::vector<FriendsPlayer> _players;
  std::vector<std::size_t> _tee_order;  // empty until the first setup_hole
  int _hole_index = 0;
};

// A player's strokes against par over the holes they have completed (negative under par).
int diff_to_par_so_far(const GameState& state);

}  // namespace brivelo

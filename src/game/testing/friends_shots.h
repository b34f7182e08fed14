// Shots to order for the tests of a game with friends: on a calm, dry day with normal greens and
// a jitter draw of 0.5 (factor 1), plays the current player's stroke so that their ball stops a
// chosen distance short of the flag, straight at it (a good shot: fairway, or green within its
// radius; 0 holes the ball).
#pragma once

#include <stdexcept>

#include "game/clubs.h"
#include "game/friends_game.h"
#include "game/shot.h"

namespace brivelo::testing {

// The current player's stroke, leaving `left` metres (less than the ball's distance) to go.
// Takes the selected club when its range covers the travel, else the first allowed one that
// does; on the green, the putter. Throws std::logic_error when no club fits or nobody is to play.
inline FriendsShot shoot_to(FriendsGame& game, double left) {
  const auto who = game.current();
  if (!who) throw std::logic_error("shoot_to: nobody is to play");
  GameState& state = game.player(*who).state;
  const double travel = state.distance_remaining - left;
  if (state.lie == Lie::green) {
    state.club = find_club("putter");
    const double factor = GREEN_SLOPE_GRADE_MUL[state.hole().slope().grade] *
                          GREEN_SPEED_MUL[state.weather.green_speed];
    return game.play_shot(travel / factor / state.club->max_dist, 0.0);
  }
  auto fits = [travel](const Club* club) {
    return club != nullptr && club->id != "putter" && club->min_dist <= travel &&
           travel <= club->max_dist;
  };
  if (!fits(state.club)) {
    state.club = nullptr;
    for (const Club* club : get_allowed_clubs(state.lie)) {
      if (fits(club)) {
        state.club = club;
        break;
      }
    }
    if (state.club == nullptr) throw std::logic_error("shoot_to: no club travels that far");
  }
  return game.play_shot(
      (travel - state.club->min_dist) / (state.club->max_dist - state.club->min_dist), 0.0);
}

}  // namespace brivelo::testing

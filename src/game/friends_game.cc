/*
 * Runs a shared round by keeping one GameState per player and working out whose turn it is from
 * those states. No turn is stored: current() derives it afresh from the strokes, distances and
 * holed_out flags that play_shot and setup_hole change. The tee order links the holes, since each
 * new one is the ranking of the hole before. setup_hole must therefore come before the first shot,
 * and again once a hole is over.
 */
#include "game/friends_game.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace brivelo {

FriendsGame::FriendsGame(UniformSource& draws, const Course& course,
                         const std::vector<std::string>& names)
    : _draws(&draws), _course(&course) {
  if (names.size() < FRIENDS_MIN_PLAYERS || names.size() > FRIENDS_MAX_PLAYERS) {
    throw std::invalid_argument("FriendsGame: two to four players");
  }
  _weather = draw_weather(draws);
  _players.reserve(names.size());
  for (const std::string& name : names) {
    _players.push_back({name, GameState(draws, course, _weather), false});
  }
}

void FriendsGame::setup_hole(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= _course->holes.size()) {
    throw std::out_of_range("FriendsGame::setup_hole: no hole at this index");
  }
  if (_tee_order.empty()) {
    _tee_order.resize(_players.size());
    std::iota(_tee_order.begin(), _tee_order.end(), std::size_t{0});
  } else {
    // Must run before the loop below, which resets the strokes this ranking reads. Tee order 0, 1,
    // 2, 3 with 5, 4, 4, 3 strokes becomes 3, 1, 2, 0.
    _tee_order = hole_ranking();  // honour: the best on the last hole tees off first
  }
  _hole_index = index;
  _wind = draw_wind(*_draws, *_course);
  for (FriendsPlayer& player : _players) {
    player.state.setup_hole(index, _wind);
    player.holed_out = false;
  }
}

std::optional<std::size_t> FriendsGame::current() const {
  std::optional<std::size_t> farthest;
  for (std::size_t index : _tee_order) {
    const FriendsPlayer& player = _players[index];
    if (player.holed_out) continue;
    // Overrides a farthest candidate already found earlier in the loop.
    if (player.state.strokes_this_hole == 0) return index;  // still to tee off, in tee order
    // Strictly farther only: among equal distances the earlier in the tee order keeps the turn.
    if (!farthest ||
        player.state.distance_remaining > _players[*farthest].state.distance_remaining) {
      farthest = index;
    }
  }
  return farthest;
}

// current() is also empty before the first setup_hole, so the tee order tells that case from a
// finished hole.
bool FriendsGame::hole_over() const { return !_tee_order.empty() && !current(); }

bool FriendsGame::round_over() const {
  return hole_over() && static_cast<std::size_t>(_hole_index) + 1 == _course->holes.size();
}

FriendsShot FriendsGame::play_shot(double power, double swing_error) {
  // The player is fixed before the stroke, because resolving it changes the strokes and distance
  // that current() reads.
  const std::optional<std::size_t> who = current();
  if (!who) throw std::logic_error("FriendsGame::play_shot: nobody is to play");
  FriendsPlayer& player = _players[*who];
  FriendsShot shot{*who, player.state.resolve_shot(power, swing_error), std::nullopt};
  if (shot.result.holed) {
    shot.score_name = player.state.complete_hole();
    player.holed_out = true;
  }
  return shot;
}

std::vector<std::size_t> FriendsGame::hole_ranking() const {
  std::vector<std::size_t> order = _tee_order;
  // Stability is what keeps ties in tee order, as the sort starts from a copy of it.
  std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
    return _players[a].state.strokes_this_hole < _players[b].state.strokes_this_hole;
  });
  return order;
}

std::vector<FriendsPlace> FriendsGame::round_ranking() const {
  std::vector<std::size_t> order(_players.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  auto total = [this](std::size_t index) { return _players[index].state.total_strokes; };
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return total(a) < total(b); });
  std::vector<FriendsPlace> places;
  for (std::size_t rank = 0; rank < order.size(); ++rank) {
    // A tie copies the place before it; otherwise the place is the rank plus one. Totals 26, 24,
    // 30, 26 rank players 1, 0, 3, 2 with places 1, 2, 2, 4.
    const bool tied = rank > 0 && total(order[rank]) == total(order[rank - 1]);
    places.push_back({order[rank], tied ? places.back().place : static_cast<int>(rank) + 1});
  }
  return places;
}

int diff_to_par_so_far(const GameState& state) {
  int diff = 0;
  // A hole under way adds nothing, since its entry is appended only when the ball drops.
  for (const ScorecardEntry& entry : state.scorecard) diff += entry.strokes - entry.par;
  return diff;
}

}  // namespace brivelo

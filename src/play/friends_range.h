// A game with friends' range: two to four players on one course, taking turns on the hole
// screen (the rules of turns are FriendsGame's). Each turn is announced, then the ball in play
// is the player's own and the beacon, the key I, the club, the aim and the swing work on it as
// on a ball alone. A ball that drops gets the applause and its player's score; the last one on
// a hole brings the hole's result, then the next hole, or after the last the round's result,
// stored in friends.json (never in the history or the achievements: a game with friends
// unlocks and awards nothing). The announcements and the advance, once armed, are heard out.
// UI thread only (see play_flow.h).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/courses.h"
#include "game/friends_game.h"
#include "game/game_state.h"
#include "history/friends_history.h"
#include "play/flag_beacon.h"
#include "play/flow_context.h"
#include "play/range.h"

namespace brivelo {

// After a ball drops while others still play, the next turn waits this long (ms) so the
// applause and the player's score are heard first.
inline constexpr int NEXT_TURN_AFTER_HOLED_MS = 2500;

class FriendsRange final : public Range {
 public:
  FriendsRange(FlowContext& ctx, FlagBeacon& beacon) : _ctx(ctx), _beacon(beacon) {}

  // Builds and announces a new game on the course for these names (two to four, in the order
  // entered), then prepares hole 0.
  void start(const Course& course, const std::vector<std::string>& names);
  // Prepares hole `index` for everyone and announces it, then the first turn. The announcement
  // interrupts, or with interrupt false waits behind what is being said.
  void setup_hole(int index, bool interrupt = true);
  // A game finished but not stored (the disk refused it): one more attempt, silently.
  void retry_store();

  // The game in play or last played; nullptr before the first.
  const FriendsGame* game() const { return _game.get(); }
  // The ball in play: the player whose turn it is (kept once the hole is over). Tests may
  // change it to set up a position. Requires a game.
  GameState& state() { return _game->player(_in_play).state; }
  const GameState& state() const { return _game->players()[_in_play].state; }
  // What became of the last game's store: nothing before its end.
  const std::optional<FriendsGamesSaved>& saved() const { return _saved; }

  // Range
  Mode mode() const override { return Mode::round; }
  std::size_t player_in_play() const override { return _in_play; }
  const Club* club() const override { return state().club; }
  int aim() const override { return state().aim_offset; }
  std::optional<double> flag_distance() const override { return state().distance_remaining; }
  void cycle_club() override;
  int adjust_aim(int step) override { return state().adjust_aim(step); }
  void reset_aim() override;
  void announce_status() override;
  void show_status() const override;
  void play_shot(double power, double swing_error) override;

 private:
  // The next player's turn: the phase idle, the turn announced (queued or interrupting), the
  // beacon started for their ball.
  void _begin_turn(bool interrupt);
  void _after_shot(const FriendsShot& shot);
  void _holed_out(const FriendsShot& shot);
  // The round's result, what became of its store, then the prompt; the phase roundComplete.
  void _finish();
  void _store();

  FlowContext& _ctx;
  FlagBeacon& _beacon;
  std::unique_ptr<FriendsGame> _game;
  std::size_t _in_play = 0;
  std::vector<bool> _slope_told;  // per player: the green's slope told on this hole
  std::optional<FriendsGameRecord> _unsaved;  // a finished game the disk refused
  std::optional<FriendsGamesSaved> _saved;
};

// The record friends.json keeps of a finished game, dated `date`.
FriendsGameRecord friends_record(const FriendsGame& game, std::string date);

}  // namespace brivelo

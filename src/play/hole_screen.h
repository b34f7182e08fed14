// The hole screen: the phases idle, charging, timing, resolving and holeComplete, on a round's
// holes, a game with friends' or the practice range. It owns the hole's keys, the swing, the
// flag beacon, the aim click, and the three ranges; the range in play does the rest (see
// range.h). In a game with friends Escape leaves only when pressed twice in a row.
// UI thread only (see play_flow.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "game/courses.h"
#include "play/flag_beacon.h"
#include "play/flow_context.h"
#include "play/friends_range.h"
#include "play/practice_range.h"
#include "play/range.h"
#include "play/round_range.h"
#include "play/swing.h"

namespace brivelo {

class HoleScreen {
 public:
  // leave: Escape between shots (back to the menu); round_over: after the last hole's pause.
  HoleScreen(FlowContext& ctx, std::function<void()> leave, std::function<void()> round_over);
  HoleScreen(const HoleScreen&) = delete;
  HoleScreen& operator=(const HoleScreen&) = delete;

  void on_key(int key_code);

  // A new round on the course, its first hole ready.
  void play_round(const Course& course);
  // A new game with friends on the course for these names, its first hole ready.
  void play_friends(const Course& course, const std::vector<std::string>& names);
  // The practice range, Driver aimed straight.
  void play_practice();
  // The round's range in play again (nothing spoken): the status shows the last round.
  void use_round() { play_on(_round); }
  // Plays on `range` from now on (nothing spoken): the swing swings its club, the status shows
  // it. Another kind of game brings its own range; it must outlive its play here.
  void play_on(Range& range);

  // A key other than Escape went down: a first Escape of a game with friends no longer counts.
  void other_key() { _escape_pressed = false; }

  // Speaks the full status of the round or of the practice range.
  void announce_full_status() { _range->announce_status(); }
  // Next club (idle only).
  void cycle_club();
  // Moves the aim by step (-5 or +5) within the limit, plays the aim click, speaks it. Idle only.
  void adjust_aim(int step);
  // Straightens the aim and says so. Idle only.
  void reset_aim();
  void start_beacon() { _beacon.start(*_range); }
  void stop_beacon() { _beacon.stop(); }

  Range& range() { return *_range; }
  const Range& range() const { return *_range; }
  RoundRange& round() { return _round; }
  const RoundRange& round() const { return _round; }
  FriendsRange& friends() { return _friends; }
  const FriendsRange& friends() const { return _friends; }
  bool playing_friends() const { return _range == &_friends; }
  // The ball in play in a round: the round alone's, or the friend's whose turn it is.
  GameState& ball() { return playing_friends() ? _friends.state() : _round.state(); }
  const GameState& ball() const { return playing_friends() ? _friends.state() : _round.state(); }
  PracticeRange& practice() { return _practice; }
  const PracticeRange& practice() const { return _practice; }
  Swing& swing() { return _swing; }
  const Swing& swing() const { return _swing; }
  const FlagBeacon& beacon() const { return _beacon; }

 private:
  // Escape between shots: back to the menu; with friends only at the second press in a row.
  void _escape();

  FlowContext& _ctx;
  std::function<void()> _leave;
  FlagBeacon _beacon{_ctx};
  RoundRange _round;
  FriendsRange _friends{_ctx, _beacon};
  PracticeRange _practice{_ctx};
  bool _escape_pressed = false;  // a first Escape of a game with friends, not yet confirmed
  Range* _range = &_round;
  Swing _swing{_ctx, [this]() -> Range& { return *_range; }};
};

}  // namespace brivelo

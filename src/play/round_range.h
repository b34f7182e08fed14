// A round's range: the round state on its course, each hole's set-up and announcement, the
// round's club and aim, its shots played out and told (with the long-drive award), and the
// hole's completion: applause, its spoken result and achievements, then the next hole after a
// fixed pause, or the round's end, handed to round_over. The last hole's completion stores the
// round at once. The flight, the landing, the applause, the result and the advance deliberately
// outlive their phase: once armed, they are heard out. UI thread only (see play_flow.h).
#pragma once

#include <functional>
#include <memory>

#include "game/courses.h"
#include "game/game_state.h"
#include "game/shot.h"
#include "play/flag_beacon.h"
#include "play/flow_context.h"
#include "play/range.h"

namespace brivelo {

class RoundRange final : public Range {
 public:
  // Builds the first round state (the first course, its weather drawn). round_over is called
  // after the last hole's pause.
  RoundRange(FlowContext& ctx, FlagBeacon& beacon, std::function<void()> round_over);

  // Builds and announces a new round on the course, then prepares hole 0.
  void start(const Course& course);
  // Prepares and announces hole `index` (0-based) and starts the flag beacon at once. The
  // announcement interrupts, or with interrupt false waits behind what is being said.
  void setup_hole(int index, bool interrupt = true);
  // The ball is holed: phase holeComplete, scorecard entry, applause 120 ms, result 700 ms,
  // advance 4200 ms.
  void complete_hole(bool long_putt = false, bool ace = false);
  // Speaks the completed hole's result and awards its achievements.
  void announce_hole_done();
  // Next hole, or the end of the round after the last.
  void advance();
  // The window is closing before the result was told: the hole's achievements are unlocked
  // without a word, so the closing save stores them.
  void award_hole_silently() { _award_hole(false); }

  GameState& state() { return *_state; }
  const GameState& state() const { return *_state; }
  bool green_slope_announced() const { return _green_slope_announced; }

  // Range
  Mode mode() const override { return Mode::round; }
  const Club* club() const override { return _state->club; }
  int aim() const override { return _state->aim_offset; }
  std::optional<double> flag_distance() const override { return _state->distance_remaining; }
  void cycle_club() override;
  int adjust_aim(int step) override { return _state->adjust_aim(step); }
  void reset_aim() override;
  void announce_status() override;
  void show_status() const override;
  void play_shot(double power, double swing_error) override;

 private:
  void _finish_shot_announcement(const ShotResult& result);
  // The completed hole's achievements, once.
  void _award_hole(bool announce);

  FlowContext& _ctx;
  FlagBeacon& _beacon;
  std::function<void()> _round_over;
  std::unique_ptr<GameState> _state;    // the current or last round
  bool _green_slope_announced = false;  // slope told once per hole after a shot

  // The completed hole, captured by complete_hole for announce_hole_done.
  const Hole* _done_hole = nullptr;
  std::string _done_score_name;
  int _done_strokes = 0;
  bool _done_long_putt = false;
  bool _done_ace = false;
  bool _hole_awards_pending = false;  // announce_hole_done not yet run
};

}  // namespace brivelo

// The three-tap swing, the same on every range: the power tone (first press), the power fixed
// at the second press, the timing tick and the swing error fixed at the third press, which
// hands the shot to the range in play. Power and swing error are read from the monotonic clock
// at the instant of each press (the key's own time when the shell knows it, else when it is
// handled), never from the tones' pace, less the player's timing offset: the player presses on
// what reaches their ears, which comes that much late. Its ticks run only in their phase.
// UI thread only (see play_flow.h).
#pragma once

#include <functional>

#include "play/flow_context.h"
#include "play/range.h"
#include "play/timers.h"
#include "ports/audio_out.h"

namespace brivelo {

// The timing tick's sound at `pan` (-1 full left .. +1 full right): the swing plays it, and the
// calibration plays it centred, so the delay measured is the delay of the sound the swing uses.
ToneParams timing_tick_tone(double pan);

class Swing {
 public:
  // range_in_play gives the range whose club swings and which plays the shot out.
  Swing(FlowContext& ctx, std::function<Range&()> range_in_play);

  // Triangle wave 0 -> 1 -> 0 over 2 * max_charge seconds; power at `elapsed` seconds.
  static double power_wave(double elapsed, double max_charge);
  // First press (idle only, with a club): the phase charging, the power tone running.
  void start_charge();
  // Second press (charging only): fixes the power (floor 0.05), starts the timing tick.
  void lock_power();
  // Starts the timing tick and speaks "Sincroniza el golpe.".
  void start_timing();
  // Third press (timing only): fixes the swing error; the phase resolving, the range plays on.
  void swing_tap();

  double charge_start() const { return _charge_start; }  // clock seconds at the first press
  double power() const { return _power; }                // 0.05..1, fixed by the second press
  double timing_start() const { return _timing_start; }  // clock seconds at the second press
  bool charge_pending() const { return _charge_timer.pending(); }
  bool timing_pending() const { return _timing_timer.pending(); }

 private:
  friend class PlayFlowPeer;  // tests only (src/play/testing)

  void _charge_tick();
  void _timing_tick();
  const Club& _club() const { return *_range_in_play().club(); }
  // What the player was hearing when they pressed: the press time less the timing offset.
  double _heard_at() const;

  FlowContext& _ctx;
  std::function<Range&()> _range_in_play;
  double _charge_start = 0.0;
  double _power = 0.0;
  double _timing_start = 0.0;
  PhaseTimer _charge_timer{_ctx.timers, {Phase::charging}};
  PhaseTimer _timing_timer{_ctx.timers, {Phase::timing}};
};

}  // namespace brivelo

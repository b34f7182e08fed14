// The calibration screen: every other sound stopped, the instruction, then steady clicks; the
// player presses Space on each one they hear, and the median delay from click to press becomes
// the swing's timing offset, so that the swing is judged against what reaches the player's
// ears, whatever their headphones. Its clicks run only while it is current.
// UI thread only (see play_flow.h).
#pragma once

#include <vector>

#include "play/flow_context.h"
#include "play/timers.h"

namespace brivelo {

class ScreenSwitch;

class CalibrationScreen {
 public:
  CalibrationScreen(FlowContext& ctx, ScreenSwitch& screens) : _ctx(ctx), _screens(screens) {}

  void on_key(int key_code);
  // From the menu's row: the instruction spoken, then twelve clicks. The caller has stopped
  // the hole's sounds.
  void show();
  // The next click, or the end of the calibration, is due.
  bool pending() const { return _timer.pending(); }

 private:
  void _click();
  // Judges the presses, keeps or stores the offset, tells the player and shows the menu.
  void _finish();

  FlowContext& _ctx;
  ScreenSwitch& _screens;
  double _next_click = 0.0;       // clock seconds the next click is due
  std::vector<double> _clicks;    // clock seconds of each click played
  std::vector<double> _presses;   // clock seconds of each press of Space
  PhaseTimer _timer{_ctx.timers, {Phase::calibration}};  // the next click, or the end
};

}  // namespace brivelo

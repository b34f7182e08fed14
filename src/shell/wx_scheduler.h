// One-shot timers for the play flow over wxWidgets' wxTimer: each call_after owns one timer
// that fires once on the thread running the wx event loop (the UI thread) and is then forgotten.
// Works in the game's GUI loop and in a console wx loop (tests). UI thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "ports/clock.h"

namespace brivelo {

class WxScheduler final : public Scheduler {
 public:
  WxScheduler();
  // Stops every pending timer; none fires afterwards.
  ~WxScheduler() override;
  WxScheduler(const WxScheduler&) = delete;
  WxScheduler& operator=(const WxScheduler&) = delete;

  // Starts a one-shot timer of delay_ms (a negative delay counts as 0). When it fires it is
  // forgotten first and fn runs after, so fn may arm new timers or cancel others.
  // Throws std::runtime_error when wx cannot start a timer (no wx application object).
  TimerId call_after(int delay_ms, std::function<void()> fn) override;
  // Stops and deletes a pending timer; an unknown, fired or cancelled id is ignored.
  void cancel(TimerId id) override;

  // Timers armed and neither fired nor cancelled.
  std::size_t pending() const { return _pending.size(); }

 private:
  class OneShot;
  void _fire(TimerId id);

  TimerId _next_id = 1;
  std::map<TimerId, std::unique_ptr<OneShot>> _pending;
  // Timers that have fired, kept until no call of theirs is on the stack (a timer is never
  // deleted from inside its own notification).
  std::vector<std::unique_ptr<OneShot>> _fired;
  int _firing_depth = 0;  // notifications on the stack
};

}  // namespace brivelo

// The play flow's timers: one-shot timers armed through the Scheduler and remembered, so that
// the flow's end cancels every one still pending; and phase timers, slots of at most one timer
// that cancel it the moment the flow leaves the phases they run in (a screen's ticks end with
// the screen). UI thread only: the Scheduler calls back on it.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <unordered_set>
#include <vector>

#include "play/phases.h"
#include "ports/clock.h"

namespace brivelo {

class PhaseTimer;

class Timers {
 public:
  explicit Timers(Scheduler& scheduler) : _scheduler(scheduler) {}
  // Cancels every timer still pending.
  ~Timers();
  Timers(const Timers&) = delete;
  Timers& operator=(const Timers&) = delete;

  // Arms fn to run once after delay_ms; it runs even if the phase has changed meanwhile.
  TimerId after(int delay_ms, std::function<void()> fn);
  // Cancels the timer in `slot` if any and sets the slot to 0 (absent).
  void cancel(TimerId& slot);
  // Timers armed and neither fired nor cancelled.
  std::size_t pending() const { return _pending.size(); }
  // The flow is now in `phase`: every phase timer that does not run in it is cancelled.
  void phase_changed(Phase phase);

 private:
  friend class PhaseTimer;
  Scheduler& _scheduler;
  std::unordered_set<TimerId> _pending;
  std::vector<PhaseTimer*> _phase_timers;  // registered for the life of each
};

// At most one pending timer, alive only in the phases given: arming again replaces it, and
// leaving those phases cancels it.
class PhaseTimer {
 public:
  PhaseTimer(Timers& timers, std::initializer_list<Phase> phases);
  ~PhaseTimer();
  PhaseTimer(const PhaseTimer&) = delete;
  PhaseTimer& operator=(const PhaseTimer&) = delete;

  // Cancels the pending timer, if any, and arms fn after delay_ms.
  void arm(int delay_ms, std::function<void()> fn);
  void cancel() { _timers.cancel(_id); }
  bool pending() const { return _id != 0; }
  bool runs_in(Phase phase) const;

 private:
  Timers& _timers;
  std::vector<Phase> _phases;
  TimerId _id = 0;  // 0 = absent
};

}  // namespace brivelo

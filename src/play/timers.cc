// The play flow's timers. UI thread only (see timers.h).
#include "play/timers.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace brivelo {

Timers::~Timers() {
  for (TimerId id : _pending) _scheduler.cancel(id);
}

TimerId Timers::after(int delay_ms, std::function<void()> fn) {
  auto id = std::make_shared<TimerId>(0);
  TimerId armed = _scheduler.call_after(delay_ms, [this, id, fn = std::move(fn)] {
    _pending.erase(*id);
    fn();
  });
  *id = armed;
  _pending.insert(armed);
  return armed;
}

void Timers::cancel(TimerId& slot) {
  if (slot == 0) return;
  _scheduler.cancel(slot);
  _pending.erase(slot);
  slot = 0;
}

void Timers::phase_changed(Phase phase) {
  for (PhaseTimer* timer : _phase_timers)
    if (!timer->runs_in(phase)) timer->cancel();
}

PhaseTimer::PhaseTimer(Timers& timers, std::initializer_list<Phase> phases)
    : _timers(timers), _phases(phases) {
  _timers._phase_timers.push_back(this);
}

PhaseTimer::~PhaseTimer() {
  cancel();
  std::erase(_timers._phase_timers, this);
}

void PhaseTimer::arm(int delay_ms, std::function<void()> fn) {
  cancel();
  // Cleared before fn runs, so that fn may arm the slot again (a tick arming the next).
  _id = _timers.after(delay_ms, [this, fn = std::move(fn)] {
    _id = 0;
    fn();
  });
}

bool PhaseTimer::runs_in(Phase phase) const {
  return std::find(_phases.begin(), _phases.end(), phase) != _phases.end();
}

}  // namespace brivelo

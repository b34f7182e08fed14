#include "shell/wx_scheduler.h"

#include <wx/timer.h>

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace brivelo {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Linux lets the event loop's poll() sleep past its timeout by 0.1 % of it (timer slack), so a
// 2.2 s beacon interval would sound about 2.2 ms late. Long timers are armed that much early
// and wait out the last few milliseconds with a second, short timer.
int early_ms(int delay_ms) { return delay_ms >= 1000 ? delay_ms / 1000 + 1 : 0; }

}  // namespace

class WxScheduler::OneShot final : public wxTimer {
 public:
  OneShot(WxScheduler& owner, TimerId id, int delay_ms, std::function<void()> fn)
      : _owner(owner),
        _id(id),
        _deadline(SteadyClock::now() + std::chrono::milliseconds(delay_ms)),
        _fn(std::move(fn)) {}

  bool start(int delay_ms) { return StartOnce(delay_ms - early_ms(delay_ms)); }

  void Notify() override {
    const double left_ms =
        std::chrono::duration<double, std::milli>(_deadline - SteadyClock::now()).count();
    if (left_ms >= 0.5 && StartOnce(static_cast<int>(std::lround(left_ms)))) return;
    _owner._fire(_id);
  }
  std::function<void()> take() { return std::move(_fn); }

 private:
  WxScheduler& _owner;
  TimerId _id;
  SteadyClock::time_point _deadline;
  std::function<void()> _fn;
};

WxScheduler::WxScheduler() = default;

WxScheduler::~WxScheduler() {
  for (auto& [id, timer] : _pending) timer->Stop();
}

TimerId WxScheduler::call_after(int delay_ms, std::function<void()> fn) {
  const TimerId id = _next_id++;
  const int delay = delay_ms < 0 ? 0 : delay_ms;
  auto timer = std::make_unique<OneShot>(*this, id, delay, std::move(fn));
  if (!timer->start(delay)) {
    throw std::runtime_error("wx could not start a timer");
  }
  _pending.emplace(id, std::move(timer));
  return id;
}

void WxScheduler::cancel(TimerId id) {
  auto it = _pending.find(id);
  if (it == _pending.end()) return;
  it->second->Stop();
  _pending.erase(it);
}

void WxScheduler::_fire(TimerId id) {
  // Outside any other notification, every timer in _fired has finished its own.
  if (_firing_depth == 0) _fired.clear();
  auto it = _pending.find(id);
  if (it == _pending.end()) return;  // cancelled while its expiry was already queued
  std::function<void()> fn = it->second->take();
  _fired.push_back(std::move(it->second));
  _pending.erase(it);
  ++_firing_depth;  // fn may run a nested event loop in which other timers fire
  try {
    if (fn) fn();
  } catch (...) {
    --_firing_depth;
    throw;
  }
  --_firing_depth;
}

}  // namespace brivelo

#include "main/shell/wx_scheduler.h"

#include <wx/timer.h>

#include <stdexcept>
#include <utility>

namespace brivelo {

class WxScheduler::OneShot final : public wxTimer {
 public:
  OneShot(WxScheduler& owner, TimerId id, std::function<void()> fn)
      : _owner(owner), _id(id), _fn(std::move(fn)) {}
  void Notify() override { _owner._fire(_id); }
  std::function<void()> take() { return std::move(_fn); }

 private:
  WxScheduler& _owner;
  TimerId _id;
  std::function<void()> _fn;
};

WxScheduler::WxScheduler() = default;

WxScheduler::~WxScheduler() {
  for (auto& [id, timer] : _pending) timer->Stop();
}

TimerId WxScheduler::call_after(int delay_ms, std::function<void()> fn) {
  const TimerId id = _next_id++;
  auto timer = std::make_unique<OneShot>(*this, id, std::move(fn));
  if (!timer->StartOnce(delay_ms < 0 ? 0 : delay_ms)) {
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

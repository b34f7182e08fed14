// Time for the play flow: a monotonic clock and one-shot timers on the UI thread.
// The wx shell supplies real ones; tests supply a simulated clock that they advance.
#pragma once

#include <cstdint>
#include <functional>

namespace brivelo {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time in seconds (fractional); only differences are meaningful.
  virtual double now() const = 0;
};

using TimerId = std::uint64_t;  // 0 is never a valid timer

class Scheduler {
 public:
  virtual ~Scheduler() = default;
  // Calls fn once, on the UI thread, after delay_ms milliseconds (>= 0). Returns its id.
  virtual TimerId call_after(int delay_ms, std::function<void()> fn) = 0;
  // Stops a pending timer; an id that already fired or was cancelled is ignored.
  virtual void cancel(TimerId id) = 0;
};

}  // namespace brivelo

// The game's monotonic clock: seconds from std::chrono::steady_clock, which never jumps when
// the wall clock is set. Keeps no state; read on the UI thread (safe from any thread).
#pragma once

#include "ports/clock.h"

namespace brivelo {

class SteadyClock final : public Clock {
 public:
  // Seconds since an arbitrary fixed origin, with sub-microsecond resolution. Never fails.
  double now() const override;
};

}  // namespace brivelo

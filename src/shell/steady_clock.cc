/*
 * Reads the steady clock and gives its time as seconds, keeping the fraction.
 */
#include "shell/steady_clock.h"

#include <chrono>

namespace brivelo {

double SteadyClock::now() const {
  using Seconds = std::chrono::duration<double>;
  return std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace brivelo

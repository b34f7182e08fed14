// The flag beacon. UI thread only (see flag_beacon.h).
#include "play/flag_beacon.h"

#include <algorithm>

#include "game/describe.h"
#include "game/game_state.h"

namespace brivelo {

namespace {

// Beacon pulse: 150 ms falling from 1000 Hz to 920 Hz, quiet enough to sit under speech.
constexpr double BEACON_FREQ_HZ = 1000.0;
constexpr double BEACON_FREQ_END_HZ = 920.0;
constexpr double BEACON_DURATION_S = 0.15;
constexpr double BEACON_GAIN = 0.13;

}  // namespace

void FlagBeacon::start(const Range& range) {
  stop();  // at most one chain of pulses
  if (_ctx.phase() != Phase::idle) return;
  _pulse(range);
}

void FlagBeacon::_pulse(const Range& range) {
  const std::optional<double> distance = range.flag_distance();
  if (!distance) return;
  // Aimed right of the flag, the pulse sounds on the left: the side to correct towards.
  const double pan =
      std::clamp(-static_cast<double>(range.aim()) / AIM_LIMIT_DEG, -1.0, 1.0);
  _ctx.audio.play_tone(ToneParams{.freq = BEACON_FREQ_HZ,
                                  .freq_end = BEACON_FREQ_END_HZ,
                                  .duration = BEACON_DURATION_S,
                                  .wave = "sine",
                                  .pan = pan,
                                  .gain = BEACON_GAIN});
  const auto interval_ms = static_cast<int>(beacon_tempo_ms(*distance));
  _timer.arm(interval_ms, [this, &range] { _pulse(range); });
}

}  // namespace brivelo

// Tells an output device that has stopped taking sound from one that plays, by watching how
// many frames the mixer has handed to it. Some drivers never say that their sound server went
// away (SDL 2.26's native PipeWire driver keeps the device "playing" and silent forever), but
// none of them can keep asking the mixer for frames without a server to send them to.
// Pure: no SDL, no clock of its own. Used by AudioEngine::check_output on the UI thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace brivelo {

class OutputStallWatch {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // How long the mixer may take no frame before the device counts as lost. A buffer is
  // 512 frames (11.6 ms), so this is about 86 buffers, far beyond anything a working device
  // does: PipeWire's largest quantum (8192 frames, 186 ms) and a PulseAudio server asking for
  // its target length in one go stay under a quarter of it, and a loaded 2-core machine that
  // keeps the audio thread off the processor that long is already a stream of dropouts. A
  // suspended desktop does not count: the steady clock stands still while the machine sleeps.
  // Short enough that a sound server restarted at once is heard again within about 2 s (this,
  // plus one check every 400 ms, plus the reopening). A false alarm costs little: the device
  // is closed and opened again at once (the loops restart from their beginning) and nothing is
  // spoken unless no device opens for LOST_NOTICE_AFTER.
  static constexpr std::chrono::milliseconds STALL_AFTER{1000};
  // How long a device just opened is given before a stall counts. A sound server that has
  // just come back can take a new stream's first buffers at once and then play nothing for
  // about 2 s (measured on PulseAudio and pipewire-pulse); taking that for a stall reopens a
  // device that was about to play, and the sound comes back seconds later. A device that never
  // plays at all is still taken as lost this long after it opened.
  static constexpr std::chrono::milliseconds SETTLE_AFTER_OPEN{5000};

  // Forgets what it saw: the next look starts the watch afresh (after the device was opened).
  void restart() {
    _last.reset();
    _opened_at.reset();
    _just_opened = true;
  }

  // One look at the mixer's frame count `frames` at `now`: true when the count has not moved
  // since a look at least STALL_AFTER earlier. Any change of the count (even downwards, as
  // after a reopening) counts as progress; a clock that goes backwards never reports a stall.
  // Within SETTLE_AFTER_OPEN of the first look after restart(), no stall is reported.
  bool stalled(std::uint64_t frames, TimePoint now) {
    if (_just_opened) {
      _opened_at = now;
      _just_opened = false;
    }
    if (!_last || _last->frames != frames) {
      _last = Seen{frames, now};
      return false;
    }
    const bool settled = !_opened_at || now - *_opened_at >= SETTLE_AFTER_OPEN;
    return settled && now - _last->at >= STALL_AFTER;
  }

 private:
  struct Seen {
    std::uint64_t frames;
    TimePoint at;  // the first look that saw this count
  };
  std::optional<Seen> _last;
  std::optional<TimePoint> _opened_at;  // the first look since restart()
  bool _just_opened = false;
};

}  // namespace brivelo

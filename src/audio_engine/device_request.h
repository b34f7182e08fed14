// What the engine asks of its audio device as it opens it, by SDL's audio driver: the mixing
// buffer, and through a PulseAudio-protocol server (PulseAudio itself, or PipeWire's
// pipewire-pulse) the stream's latency, which libpulse takes from its environment when the
// stream connects. Also the process-wide keeping of that environment (PulseEnvironment).
// device_request is pure. PulseEnvironment::reserve runs on the main thread before any other
// thread; a PulseEnvironment::Asking lives on the thread that opens the device, around the
// opening only.
#pragma once

#include <array>
#include <atomic>
#include <string_view>
#include <vector>

namespace brivelo {

// One variable of libpulse's environment and the value the game asks for.
struct PulseSetting {
  const char* name;
  const char* value;
};

struct DeviceRequest {
  int buffer_frames;                  // SDL's device buffer, frames at 44100 Hz
  std::vector<PulseSetting> pulse;    // set while the device opens; empty: none
};

// The device buffer when no pulse server is in the way (SDL's PipeWire, ALSA and disk drivers),
// frames (5.8 ms at 44100 Hz): a sound starts with the next buffer. PipeWire's native driver
// asks the graph for this quantum; 128 frames dropped out there several times in 8 s on a
// loaded machine.
inline constexpr int DEVICE_BUFFER_FRAMES = 256;
// Through a pulse server (SDL's pulseaudio driver), frames (2.9 ms): SDL writes one buffer
// each time the server has room for a whole one, so the server's queue ahead of a new sound is
// its target length less one buffer; the smaller buffer halves both SDL's wait and that queue.
inline constexpr int PULSE_BUFFER_FRAMES = 128;
// The stream's target length asked of a pulse server (libpulse's PULSE_LATENCY_MSEC), ms: the
// buffer alone underran PulseAudio on a loaded machine; 9 and 10 ms did not in 5 minutes on two
// busy cores. 9 is the shortest that leaves pipewire-pulse a whole graph cycle of margin (below).
inline constexpr const char* PULSE_LATENCY_MSEC = "9";
// The smallest and default request, frames/rate, asked of pipewire-pulse as client properties
// (libpulse's PULSE_PROP_<name>; PulseAudio ignores them). Its own defaults (256/48000 and
// 960/48000) make its queue at least three smallest requests, 16 ms, whatever the stream
// asks; with 64/44100 (1.5 ms) it keeps (9 ms + 2 requests) / 2, 5.95 ms, of which one buffer
// is SDL's: 3.05 ms (134 frames) of margin against a late mixing thread, just over one
// 128-frame cycle of the graph (32/44100 left less and dropped out often on two busy cores).
inline constexpr const char* PIPEWIRE_PULSE_REQUEST = "64/44100";

// What to ask when opening through `driver` (SDL_GetCurrentAudioDriver's name).
DeviceRequest device_request(std::string_view driver);

// The variables of libpulse's environment the game may set, kept present and empty (which
// libpulse ignores) outside the device's opening, so that setting one later only swaps a
// pointer and no program the game starts inherits a request. A variable the player's own
// environment sets is left alone.
class PulseEnvironment {
 public:
  static constexpr std::array<const char*, 3> NAMES = {
      "PULSE_LATENCY_MSEC", "PULSE_PROP_pulse.min.req", "PULSE_PROP_pulse.default.req"};

  // Makes room for every name the environment does not hold yet. Call before any other thread
  // runs: adding a variable reallocates the environment.
  void reserve();
  // Whether the game may set `name` (reserved, not the player's).
  bool owns(std::string_view name) const;

  // Sets the owned ones of `settings` for its lifetime, then empties them again.
  class Asking {
   public:
    Asking(const PulseEnvironment& environment, const std::vector<PulseSetting>& settings);
    ~Asking();
    Asking(const Asking&) = delete;
    Asking& operator=(const Asking&) = delete;

   private:
    std::vector<const char*> _set;
  };

 private:
  std::array<std::atomic<bool>, NAMES.size()> _owned{};
};

// The process's one environment, reserved from main.
PulseEnvironment& pulse_environment();

}  // namespace brivelo

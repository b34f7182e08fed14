// Decodes sound files exactly as the game does: through SDL2_mixer, into the device format
// (44100 Hz, signed 16-bit, stereo). For the sound tests and the level report; one thread.
#pragma once

#include <optional>
#include <string>

#include "soundgen/dsp.h"

namespace brivelo::soundgen {

// Opens SDL's audio with the dummy driver (no sound card needed) and the mixer in the
// game's device format; closes both when destroyed. `error()` is non-empty on failure.
class MixerSession {
 public:
  MixerSession();
  ~MixerSession();
  MixerSession(const MixerSession&) = delete;
  MixerSession& operator=(const MixerSession&) = delete;
  const std::string& error() const { return _error; }

 private:
  std::string _error;
  bool _sdl = false;
  bool _mixer = false;
};

// The file decoded by the mixer as a stereo clip (samples = int16 / 32768); nullopt when
// it cannot be decoded. Needs an open MixerSession.
std::optional<Clip> decode_with_mixer(const std::string& path);

}  // namespace brivelo::soundgen

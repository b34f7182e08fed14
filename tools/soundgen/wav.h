// Writes clips as 16-bit PCM WAV files at the game's rate. Called from one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "soundgen/dsp.h"

namespace brivelo::soundgen {

// Samples as the file holds them: clamped to [-1, 1], times 32767, rounded; interleaved
// left/right for a stereo clip, one channel for a mono one.
std::vector<std::int16_t> to_pcm16(const Clip& clip);

// Writes `clip` to `path` (44100 Hz, 16-bit, 1 or 2 channels). Returns false when the file
// cannot be written.
bool write_wav(const std::string& path, const Clip& clip);

}  // namespace brivelo::soundgen

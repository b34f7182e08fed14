// Measurements that stand in for listening: level, brightness, seam of a loop; and the
// manifest of generated frame counts. Pure computation; called from one thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "soundgen/dsp.h"

namespace brivelo::soundgen {

// Energy-weighted spectral centroid in Hz of the clip's mid (left+right) signal, over
// 2048-frame Hann windows: silent stretches do not pull it down.
double spectral_centroid_hz(const Clip& clip);

// Zero crossings per second of the mid signal, counted only where the sound is within
// 30 dB of its loudest 10 ms (so silence and fade tails do not dilute it).
double zero_crossing_rate(const Clip& clip);

// How a loop meets itself.
struct SeamReport {
  double jump;       // largest |first - last| sample over the two sides
  double typical;    // 99th percentile of |sample - previous sample| over the whole clip
  double head_rms;   // RMS of the first 10 ms
  double tail_rms;   // RMS of the last 10 ms
};
SeamReport seam_report(const Clip& clip);

// The clip played `rate` times as fast (pitch and length together), by linear
// interpolation as the game's engine does it. rate > 0.
Clip resample(const Clip& clip, double rate);

// One line of manifest.tsv: a generated sound and its frame count.
struct ManifestEntry {
  std::string name;
  std::size_t frames;
  int channels;
};
// Reads manifest.tsv; nullopt when the file cannot be read or a line is malformed.
std::optional<std::vector<ManifestEntry>> read_manifest(const std::string& path);

}  // namespace brivelo::soundgen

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

// The clip through fourth-order Butterworth filters: a high-pass at `low_hz` and a
// low-pass at `high_hz`; either left out when 0.
Clip band_limited(const Clip& clip, double low_hz, double high_hz);
// RMS over both sides of `length` frames from `start` (clipped to the clip's end).
double span_rms(const Clip& clip, std::size_t start, std::size_t length);
// Loudest RMS over windows of `window_s` every 10 ms, among windows starting at or after
// `from_s`.
double loudest_window_rms(const Clip& clip, double window_s, double from_s = 0.0);
// How far the clip's short peaks stand over its steady level: the 99th percentile of its
// RMS over successive windows of `window_s`, minus their median, in dB. Drops over a soft
// bed score high, a steady hiss near 0.
double burstiness_db(const Clip& clip, double window_s);
// Frame of the largest absolute sample on either side.
std::size_t peak_frame(const Clip& clip);
// `times` copies of the clip back to back, as a loop plays.
Clip repeated(const Clip& clip, int times);

// What the player hears, measured in the game's own timeline.

// Speech band, where the words of the game's voice carry.
constexpr double SPEECH_LOW_HZ = 300.0;
constexpr double SPEECH_HIGH_HZ = 4000.0;

// Loops mixed as the engine plays them, each at its channel level (unpanned, repeating);
// the mix lasts as long as the longest loop.
struct LoopAtLevel {
  const Clip* clip;
  double level;
};
Clip mix_loops(const std::vector<LoopAtLevel>& loops);

// A mix's level in the speech band, dBFS: on average and over its loudest 400 ms.
struct SpeechBandLevel {
  double average_db;
  double loudest_400ms_db;
};
SpeechBandLevel speech_band_level(const Clip& mix, double from_s = 0.0);

// How far the flight has receded `at_s` into it when played at `rate`: the loudest 50 ms
// against the 50 ms centred there, in dB (positive = quieter there).
double recession_db(const Clip& flight, double rate, double at_s);

// Energy above 6 kHz in the 40 ms centred on each wrap of three repetitions, against the
// loop's own level there (its loudest 40 ms in the second on either side, without the
// wrap's own 40 ms), in dB; the larger of the two wraps. A loop shorter than a second
// cannot be judged: -200.
double wrap_excess_db(const Clip& loop);

// One line of manifest.tsv: a generated sound, its frame count and channels, and the
// frames of context its WAV carried on either side for the encoder (0 when the line has
// no such column).
struct ManifestEntry {
  std::string name;
  std::size_t frames;
  int channels;
  std::size_t context = 0;
};
// Reads manifest.tsv; nullopt when the file cannot be read or a line is malformed.
std::optional<std::vector<ManifestEntry>> read_manifest(const std::string& path);

}  // namespace brivelo::soundgen

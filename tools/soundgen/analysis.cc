/*
 * Reduces clips to a few numbers that can be compared with limits. Some functions turn one clip
 * into another (resampled, filtered, repeated, mixed), and the measurements chain these before
 * taking a level, for the most part through `span_rms`. The composite checks subtract one dB level
 * from another, so they judge a clip against itself rather than against a fixed loudness. Filters
 * and buffers live within a call, so no measurement depends on an earlier one. The manifest reader
 * stands apart and touches no audio.
 */
#include "soundgen/analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <sstream>

namespace brivelo::soundgen {
namespace {

// Content in opposite phase on the two sides cancels here, so the centroid and the crossing rate
// do not see it; `span_rms` squares each side by itself and does.
std::vector<double> mid(const Clip& clip) {
  std::vector<double> m(clip.frames());
  for (std::size_t i = 0; i < m.size(); ++i) m[i] = 0.5 * (clip.left[i] + clip.right[i]);
  return m;
}

// In-place iterative radix-2 FFT; size must be a power of two.
void fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  // Bit-reversal order: j counts with its carry running down from the top bit. For n = 8, i = 1
  // pairs with j = 4 and i = 3 with j = 6; `i < j` swaps each pair once, as a second swap would
  // undo the first.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2.0 * PI / static_cast<double>(len));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w(1.0, 0.0);
      for (std::size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> u = a[i + k];
        const std::complex<double> v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= step;
      }
    }
  }
}

double window_rms(const std::vector<double>& x, std::size_t start, std::size_t length) {
  double sum = 0.0;
  for (std::size_t i = start; i < start + length; ++i) sum += x[i] * x[i];
  return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(length, 1)));
}

}  // namespace

double spectral_centroid_hz(const Clip& clip) {
  constexpr std::size_t N = 2048;
  const std::vector<double> x = mid(clip);
  double weighted = 0.0;
  double total = 0.0;
  std::vector<std::complex<double>> buf(N);
  // Hann windows half a window apart add up to 1, so past the first half window no sample counts
  // more for where it falls. The last windows are padded with zeros.
  for (std::size_t start = 0; start < x.size(); start += N / 2) {
    for (std::size_t i = 0; i < N; ++i) {
      const double hann = 0.5 - 0.5 * std::cos(2.0 * PI * static_cast<double>(i) / N);
      buf[i] = start + i < x.size() ? hann * x[start + i] : 0.0;
    }
    fft(buf);
    // Bin 0 is the constant offset and has no pitch; for real input the bins above N / 2 mirror
    // those below and would pull the centroid towards the middle.
    for (std::size_t k = 1; k < N / 2; ++k) {
      const double power = std::norm(buf[k]);
      weighted += power * static_cast<double>(k) * SAMPLE_RATE / N;
      total += power;
    }
  }
  return total > 0.0 ? weighted / total : 0.0;
}

double zero_crossing_rate(const Clip& clip) {
  const std::vector<double> x = mid(clip);
  const std::size_t block = frames_of(0.01);
  if (x.size() < block || block == 0) return 0.0;
  double loudest = 0.0;
  for (std::size_t b = 0; b + block <= x.size(); b += block) loudest = std::max(loudest, window_rms(x, b, block));
  const double gate = loudest * from_db(-30.0);
  std::size_t crossings = 0;
  std::size_t counted = 0;
  for (std::size_t b = 0; b + block <= x.size(); b += block) {
    if (window_rms(x, b, block) < gate) continue;
    // Pairs stay within one block, so a skipped block adds no crossing. Zero counts as positive:
    // -1, 0, 1 is one crossing and 1, 0, 1 none.
    for (std::size_t i = b + 1; i < b + block; ++i) {
      if ((x[i - 1] < 0.0) != (x[i] < 0.0)) ++crossings;
    }
    counted += block;
  }
  return counted ? static_cast<double>(crossings) * SAMPLE_RATE / static_cast<double>(counted) : 0.0;
}

SeamReport seam_report(const Clip& clip) {
  SeamReport r{0.0, 0.0, 0.0, 0.0};
  const std::size_t n = clip.frames();
  if (n < 2) return r;
  std::vector<double> deltas;
  deltas.reserve(2 * n);
  for (const std::vector<float>* side : {&clip.left, &clip.right}) {
    const std::vector<float>& s = *side;
    r.jump = std::max(r.jump, static_cast<double>(std::fabs(s.front() - s.back())));
    for (std::size_t i = 1; i < n; ++i) deltas.push_back(std::fabs(s[i] - s[i - 1]));
  }
  // With n = 101 there are 200 deltas and k = 198, leaving one above it. Only that element is
  // needed in its sorted place, so a partial sort is enough.
  const std::size_t k = deltas.size() * 99 / 100;
  std::nth_element(deltas.begin(), deltas.begin() + static_cast<std::ptrdiff_t>(k), deltas.end());
  r.typical = deltas[k];
  const std::size_t edge = std::min(n, frames_of(0.01));
  Clip head = Clip::silence(0, true);
  Clip tail = Clip::silence(0, true);
  head.left.assign(clip.left.begin(), clip.left.begin() + static_cast<std::ptrdiff_t>(edge));
  head.right.assign(clip.right.begin(), clip.right.begin() + static_cast<std::ptrdiff_t>(edge));
  tail.left.assign(clip.left.end() - static_cast<std::ptrdiff_t>(edge), clip.left.end());
  tail.right.assign(clip.right.end() - static_cast<std::ptrdiff_t>(edge), clip.right.end());
  r.head_rms = rms(head);
  r.tail_rms = rms(tail);
  return r;
}

Clip resample(const Clip& clip, double rate) {
  const std::size_t n = clip.frames();
  if (n == 0) return clip;
  const std::size_t count = std::max<std::size_t>(1, static_cast<std::size_t>(static_cast<double>(n) / rate));
  Clip out = Clip::silence(count, clip.stereo);
  for (std::size_t j = 0; j < count; ++j) {
    // First and last frames are pinned to those of the source: 1000 frames at rate 2 give 500,
    // read 999 / 499 (about 2.002) frames apart. A single output frame would divide by zero, hence
    // the special case.
    const double pos = count == 1 ? 0.0 : static_cast<double>(j) * static_cast<double>(n - 1) / static_cast<double>(count - 1);
    const std::size_t i = std::min(static_cast<std::size_t>(pos), n - 1);
    const std::size_t next = std::min(i + 1, n - 1);
    const double frac = pos - static_cast<double>(i);
    out.left[j] = static_cast<float>(clip.left[i] + frac * (clip.left[next] - clip.left[i]));
    out.right[j] = static_cast<float>(clip.right[i] + frac * (clip.right[next] - clip.right[i]));
  }
  return out;
}

Clip band_limited(const Clip& clip, double low_hz, double high_hz) {
  Clip out = clip;
  for (std::vector<float>* side : {&out.left, &out.right}) {
    // Built anew for each side, because the filters carry memory and the left side's tail would
    // otherwise leak into the right.
    std::vector<Biquad> stages;
    // The Q values of the two second-order sections that make a fourth-order Butterworth; their
    // product, 0.707, puts the corner at -3 dB.
    for (double q : {0.5412, 1.3066}) {
      if (low_hz > 0.0) stages.push_back(Biquad::high_pass(low_hz, q));
      if (high_hz > 0.0) stages.push_back(Biquad::low_pass(high_hz, q));
    }
    for (float& s : *side) {
      double x = s;
      for (Biquad& b : stages) x = b.process(x);
      s = static_cast<float>(x);
    }
  }
  return out;
}

double span_rms(const Clip& clip, std::size_t start, std::size_t length) {
  const std::size_t end = std::min(clip.frames(), start + length);
  if (start >= end) return 0.0;
  double sum = 0.0;
  for (std::size_t i = start; i < end; ++i) {
    sum += static_cast<double>(clip.left[i]) * clip.left[i] + static_cast<double>(clip.right[i]) * clip.right[i];
  }
  // Averages over both sides: a sound on one side only reads 3 dB below the same sound on both.
  return std::sqrt(sum / (2.0 * static_cast<double>(end - start)));
}

double loudest_window_rms(const Clip& clip, double window_s, double from_s) {
  const std::size_t window = frames_of(window_s);
  const std::size_t hop = frames_of(0.01);
  double best = 0.0;
  // Only whole windows count, so a clip shorter than the window gives 0.
  for (std::size_t start = frames_of(from_s); start + window <= clip.frames(); start += hop) {
    best = std::max(best, span_rms(clip, start, window));
  }
  return best;
}

double burstiness_db(const Clip& clip, double window_s) {
  const std::size_t window = std::max<std::size_t>(1, frames_of(window_s));
  std::vector<double> levels;
  for (std::size_t start = 0; start + window <= clip.frames(); start += window) {
    levels.push_back(to_db(span_rms(clip, start, window)));
  }
  if (levels.empty()) return 0.0;
  std::sort(levels.begin(), levels.end());
  // For 101 windows these are sorted places 99 and 50. From two windows up, the single loudest is
  // left out, so one stray peak cannot set the result.
  return levels[(levels.size() - 1) * 99 / 100] - levels[(levels.size() - 1) / 2];
}

std::size_t peak_frame(const Clip& clip) {
  std::size_t best = 0;
  double loudest = -1.0;
  for (std::size_t i = 0; i < clip.frames(); ++i) {
    const double a = std::max(std::fabs(clip.left[i]), std::fabs(clip.right[i]));
    if (a > loudest) {
      loudest = a;
      best = i;
    }
  }
  return best;
}

Clip repeated(const Clip& clip, int times) {
  Clip out = Clip::silence(0, clip.stereo);
  for (int t = 0; t < times; ++t) {
    out.left.insert(out.left.end(), clip.left.begin(), clip.left.end());
    out.right.insert(out.right.end(), clip.right.begin(), clip.right.end());
  }
  return out;
}

Clip mix_loops(const std::vector<LoopAtLevel>& loops) {
  std::size_t length = 0;
  for (const LoopAtLevel& l : loops) length = std::max(length, l.clip->frames());
  Clip out = Clip::silence(length, true);
  for (const LoopAtLevel& l : loops) {
    const std::size_t n = l.clip->frames();
    // An empty loop would make `i % n` divide by zero.
    if (n == 0) continue;
    for (std::size_t i = 0; i < length; ++i) {
      out.left[i] += static_cast<float>(l.level * l.clip->left[i % n]);
      out.right[i] += static_cast<float>(l.level * l.clip->right[i % n]);
    }
  }
  return out;
}

SpeechBandLevel speech_band_level(const Clip& mix, double from_s) {
  // Filtered before the cut at `from_s`, so the filters' start from rest falls at the head of the
  // mix and not at the cut.
  const Clip band = band_limited(mix, SPEECH_LOW_HZ, SPEECH_HIGH_HZ);
  const std::size_t start = std::min(band.frames(), frames_of(from_s));
  return {to_db(span_rms(band, start, band.frames() - start)), to_db(loudest_window_rms(band, 0.4, from_s))};
}

double recession_db(const Clip& flight, double rate, double at_s) {
  const Clip played = resample(flight, rate);
  const std::size_t window = frames_of(0.05);
  // `at_s` is time as played: at rate 2, 0.5 s here is about 1 s into the original flight.
  const std::size_t centre = frames_of(at_s);
  const double there = span_rms(played, centre > window / 2 ? centre - window / 2 : 0, window);
  return to_db(loudest_window_rms(played, 0.05)) - to_db(there);
}

double wrap_excess_db(const Clip& loop) {
  const Clip high = band_limited(repeated(loop, 3), 6000.0, 0.0);
  const std::size_t window = frames_of(0.04);
  const std::size_t hop = frames_of(0.01);
  const std::size_t around = frames_of(1.0);
  double worst = -200.0;
  for (std::size_t wrap : {loop.frames(), 2 * loop.frames()}) {
    // Both wraps need a full second on either side. A 0.8 s loop wraps at 0.8 and 1.6 s of 2.4 s:
    // the first lacks room before it, the second after it.
    if (wrap < around || wrap + around > high.frames()) continue;
    const double at_wrap = span_rms(high, wrap - window / 2, window);
    // The loop's own level there: its loudest 40 ms in the second before the wrap's window
    // and the second after it, so that a shaker or a drop that falls on the wrap by design
    // is matched by its neighbours, while a burst of coding noise stands out.
    double own = 0.0;
    for (std::size_t start = wrap - around; start + window <= wrap - window / 2; start += hop) {
      own = std::max(own, span_rms(high, start, window));
    }
    for (std::size_t start = wrap + window / 2; start + window <= wrap + around; start += hop) {
      own = std::max(own, span_rms(high, start, window));
    }
    worst = std::max(worst, to_db(at_wrap) - to_db(own));
  }
  return worst;
}

std::optional<std::vector<ManifestEntry>> read_manifest(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::vector<ManifestEntry> entries;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    ManifestEntry e;
    if (!(fields >> e.name >> e.frames >> e.channels)) return std::nullopt;
    if (!(fields >> e.context)) {
      // Running out of line means the column is absent, which is allowed; stopping earlier, as on
      // "n/a", means it is malformed, and one such line rejects the whole manifest.
      if (!fields.eof()) return std::nullopt;
      e.context = 0;
    }
    entries.push_back(e);
  }
  return entries;
}

}  // namespace brivelo::soundgen

/*
 * Builds clips sample by sample, then measures and levels them. Generated sound enters a clip
 * through Clip::add, which handles panning, wrapping and the mono rule in one place. The filters
 * keep their state between calls, so each signal needs its own instance, fed in frame order.
 * Measurements read both sides of a clip and index `right` by the length of `left`, so the two
 * must stay equally long. Random values depend on the order of the draws: an extra draw changes
 * the later ones.
 */
#include "soundgen/dsp.h"

#include <algorithm>
#include <cmath>

namespace brivelo::soundgen {

// `seconds` must not be negative, as the result is unsigned. For example, 0.023 s is 1014.3 and
// gives 1014 frames.
std::size_t frames_of(double seconds) {
  return static_cast<std::size_t>(std::lround(seconds * SAMPLE_RATE));
}

std::uint64_t Rng::next() {
  // The state just advances by an odd constant, so it passes through all 2^64 values before
  // repeating; the mixing below shapes the output and is not fed back.
  _state += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = _state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly, so the largest result is 1 - 2^-53 and
// 1.0 is never returned.
double Rng::uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

Clip Clip::silence(std::size_t frames, bool stereo) {
  Clip c;
  c.left.assign(frames, 0.0f);
  c.right.assign(frames, 0.0f);
  c.stereo = stereo;
  return c;
}

Clip with_loop_context(const Clip& loop, std::size_t context) {
  const std::size_t n = loop.frames();
  Clip out = Clip::silence(0, loop.stereo);
  if (n == 0) return out;
  for (std::size_t i = 0; i < n + 2 * context; ++i) {
    // Adding n before subtracting keeps the unsigned sum from going below zero. With n = 5 and
    // context = 7 the output starts at loop frame 3, and frame 0 falls at i = 7.
    const std::size_t from = (i + n - context % n) % n;
    out.left.push_back(loop.left[from]);
    out.right.push_back(loop.right[from]);
  }
  return out;
}

PanGains pan_gains(double pan) {
  // Maps pan to an angle from 0 to 90 degrees, so the squared gains sum to 1: -1 gives (1, 0), and
  // 0 gives 0.7071 on both sides.
  const double theta = (std::clamp(pan, -1.0, 1.0) + 1.0) * PI / 4.0;
  return {std::cos(theta), std::sin(theta)};
}

void Clip::add(std::size_t frame, double value, double pan, bool wrap) {
  if (frame >= frames()) {
    if (!wrap || frames() == 0) return;
    frame %= frames();
  }
  // Mono ignores `pan`; copying the sum to the right side keeps both sides identical.
  if (!stereo) {
    left[frame] += static_cast<float>(value);
    right[frame] = left[frame];
    return;
  }
  // Centre keeps full level on both sides so that mono events keep their design level.
  static const double centre = pan_gains(0.0).left;
  // Dividing by the centre gain means a hard-panned event reaches 1.414 times `value` on its side,
  // which counts towards the peak.
  const PanGains g = pan_gains(pan);
  left[frame] += static_cast<float>(value * g.left / centre);
  right[frame] += static_cast<float>(value * g.right / centre);
}

void Clip::scale(double factor) {
  for (float& s : left) s = static_cast<float>(s * factor);
  for (float& s : right) s = static_cast<float>(s * factor);
}

Svf::Out Svf::process(double x, double cutoff_hz, double q) {
  // The upper clamp keeps the tangent below finite, as it would blow up at half the sample rate.
  const double fc = std::clamp(cutoff_hz, 5.0, 0.49 * SAMPLE_RATE);
  const double g = std::tan(PI * fc / SAMPLE_RATE);
  const double k = 1.0 / q;
  const double a1 = 1.0 / (1.0 + g * (g + k));
  const double a2 = g * a1;
  const double a3 = g * a2;
  const double v3 = x - _ic2;
  const double v1 = a1 * _ic1 + a2 * v3;
  const double v2 = _ic2 + a2 * _ic1 + a3 * v3;
  // Trapezoidal update of the two integrator states. The outputs satisfy low + band / q + high =
  // x, and the band output has gain q at the cutoff, so a narrower band is also louder there.
  _ic1 = 2.0 * v1 - _ic1;
  _ic2 = 2.0 * v2 - _ic2;
  return {v2, v1, x - k * v1 - v2};
}

double OnePoleLow::process(double x, double cutoff_hz) {
  // For a positive cutoff `a` lies between 0 and 1, so the output moves part of the way to x and
  // never past it: at 900 Hz it covers about 12% of the gap per frame.
  const double a = 1.0 - std::exp(-2.0 * PI * cutoff_hz / SAMPLE_RATE);
  _y += a * (x - _y);
  return _y;
}

Resonator::Resonator(double freq_hz, double decay_s, double gain) {
  // r is the decay per frame: for 0.012 s it is about 0.9981, which falls by e after 529 frames.
  // Below 1 it makes the ringing die out.
  const double r = std::exp(-1.0 / (decay_s * SAMPLE_RATE));
  const double w = 2.0 * PI * std::min(freq_hz, 0.49 * SAMPLE_RATE) / SAMPLE_RATE;
  _a1 = 2.0 * r * std::cos(w);
  _a2 = -r * r;
  // An impulse of 1 rings at amplitude b0 / sin(w).
  _b0 = gain * std::sin(w);
}

double Resonator::process(double x) {
  const double y = _b0 * x + _a1 * _y1 + _a2 * _y2;
  _y2 = _y1;
  _y1 = y;
  return y;
}

Biquad Biquad::low_pass(double hz, double q) {
  const double w = 2.0 * PI * std::min(hz, 0.49 * SAMPLE_RATE) / SAMPLE_RATE;
  const double alpha = std::sin(w) / (2.0 * q);
  const double a0 = 1.0 + alpha;
  const double c = std::cos(w);
  // Listed as b0, b1, b2, a1, a2, each divided by a0; the filter memory starts at zero. A constant
  // input passes at gain 1.
  return {(1.0 - c) / 2.0 / a0, (1.0 - c) / a0, (1.0 - c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
}

Biquad Biquad::high_pass(double hz, double q) {
  const double w = 2.0 * PI * std::min(hz, 0.49 * SAMPLE_RATE) / SAMPLE_RATE;
  const double alpha = std::sin(w) / (2.0 * q);
  const double a0 = 1.0 + alpha;
  const double c = std::cos(w);
  // The b terms sum to zero, which removes a constant offset, while the gain at half the sample
  // rate is 1.
  return {(1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
}

void add_partial(Clip& out, std::size_t at, const Partial& p, double pan, bool wrap) {
  // Runs until the partial has decayed by 60 dB (e^-6.9).
  const std::size_t length = frames_of(p.decay_s * 6.9);
  double phase = 0.0;
  for (std::size_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / SAMPLE_RATE;
    double f = p.freq_hz;
    if (p.glide_s > 0.0) f += (p.freq_start_hz - p.freq_hz) * std::exp(-t / p.glide_s);
    // The phase is summed frame by frame because the frequency moves; sin(2 PI f t) would give a
    // wrong pitch during a glide. From 240 to 620 Hz with a glide of 0.03 s, the pitch is about
    // 480 Hz after 0.03 s.
    phase += 2.0 * PI * f / SAMPLE_RATE;
    // A 0.3 ms attack keeps the onset from clicking harder than designed.
    const double attack = std::min(1.0, t / 0.0003);
    out.add(at + i, p.amp * attack * std::exp(-t / p.decay_s) * std::sin(phase), pan, wrap);
  }
}

// The slope is zero at both ends, so fades join without a corner; a quarter of the way gives
// 0.146.
double smooth_step(double x) {
  if (x <= 0.0) return 0.0;
  if (x >= 1.0) return 1.0;
  return 0.5 - 0.5 * std::cos(PI * x);
}

// Draws a phase and then a weight per entry, so the length of `cycles` affects what `rng` yields
// afterwards. Cycle counts must be positive, because the weight divides by their square root: 4
// cycles weigh half as much as 1, before the random factor.
PeriodicCurve::PeriodicCurve(Rng& rng, std::size_t period_frames, const std::vector<int>& cycles)
    : _period(period_frames), _cycles(cycles) {
  double total = 0.0;
  for (int c : _cycles) {
    _phases.push_back(rng.range(0.0, 2.0 * PI));
    // Slower components carry more weight: gusts, not flutter.
    _weights.push_back(rng.range(0.6, 1.0) / std::sqrt(static_cast<double>(c)));
    total += _weights.back();
  }
  // With weights summing to 1, the curve cannot leave [-1, 1].
  for (double& w : _weights) w /= total;
}

double PeriodicCurve::at(std::size_t frame) const {
  // Needs a period above zero. Reducing the frame first makes any later period repeat the first
  // exactly.
  const double x = static_cast<double>(frame % _period) / static_cast<double>(_period);
  double v = 0.0;
  for (std::size_t i = 0; i < _cycles.size(); ++i) {
    v += _weights[i] * std::sin(2.0 * PI * _cycles[i] * x + _phases[i]);
  }
  return v;
}

std::vector<float> run_periodic(const std::vector<float>& input,
                                const std::function<double(std::size_t, double)>& step) {
  std::vector<float> out(input.size());
  // The state lives in `step` and must carry over from one pass to the next, so `step` must not
  // reset itself at frame 0. The loop closes well if the filter's ringing dies away within one
  // period.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < input.size(); ++i) {
      out[i] = static_cast<float>(step(i, input[i]));
    }
  }
  return out;
}

double peak(const Clip& clip) {
  double p = 0.0;
  for (float s : clip.left) p = std::max(p, static_cast<double>(std::fabs(s)));
  for (float s : clip.right) p = std::max(p, static_cast<double>(std::fabs(s)));
  return p;
}

double rms(const Clip& clip) {
  if (clip.frames() == 0) return 0.0;
  double sum = 0.0;
  for (std::size_t i = 0; i < clip.frames(); ++i) {
    sum += static_cast<double>(clip.left[i]) * clip.left[i] +
           static_cast<double>(clip.right[i]) * clip.right[i];
  }
  // Averages over both sides, so a mono clip gives the level of its single channel.
  return std::sqrt(sum / (2.0 * static_cast<double>(clip.frames())));
}

double max_window_rms(const Clip& clip, double window_s) {
  const std::size_t n = clip.frames();
  // A clip shorter than the window is measured whole; an empty one gives window 0 and returns
  // below.
  const std::size_t window = std::min(n, std::max<std::size_t>(1, frames_of(window_s)));
  if (window == 0) return 0.0;
  const std::size_t hop = std::max<std::size_t>(1, frames_of(0.01));
  double best = 0.0;
  for (std::size_t start = 0; start + window <= n; start += hop) {
    double sum = 0.0;
    for (std::size_t i = start; i < start + window; ++i) {
      sum += static_cast<double>(clip.left[i]) * clip.left[i] +
             static_cast<double>(clip.right[i]) * clip.right[i];
    }
    // Compares mean squares and takes one root at the end, which picks the same window.
    best = std::max(best, sum / (2.0 * static_cast<double>(window)));
  }
  return std::sqrt(best);
}

namespace {

// The two K-weighting stages at SAMPLE_RATE, from their analogue prototypes.
std::vector<double> k_weighted_power(const std::vector<float>& side) {
  double k = std::tan(PI * 1681.974450955533 / SAMPLE_RATE);
  const double q_shelf = 0.7071752369554196;
  const double vh = std::pow(10.0, 3.999843853973347 / 20.0);
  const double vb = std::pow(vh, 0.4996667741545416);
  double a0 = 1.0 + k / q_shelf + k * k;
  // The shelf leaves a constant input at gain 1 and rises to vh, about 1.585, at the top.
  Biquad shelf{(vh + vb * k / q_shelf + k * k) / a0, 2.0 * (k * k - vh) / a0,
               (vh - vb * k / q_shelf + k * k) / a0, 2.0 * (k * k - 1.0) / a0,
               (1.0 - k / q_shelf + k * k) / a0};
  // k and a0 are reused for the second stage, so the shelf must be built before this.
  k = std::tan(PI * 38.13547087602444 / SAMPLE_RATE);
  const double q_high = 0.5003270373238773;
  a0 = 1.0 + k / q_high + k * k;
  Biquad high{1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q_high + k * k) / a0};
  std::vector<double> power(side.size());
  for (std::size_t i = 0; i < side.size(); ++i) {
    const double y = high.process(shelf.process(side[i]));
    power[i] = y * y;
  }
  return power;
}

}  // namespace

double loudest_window_lufs(const Clip& clip, double window_s) {
  const std::size_t n = clip.frames();
  if (n == 0) return -200.0;
  // Filters the whole clip once, so the windows share one continuous filter run instead of
  // restarting it.
  const std::vector<double> left = k_weighted_power(clip.left);
  const std::vector<double> right = k_weighted_power(clip.right);
  const std::size_t window = std::min(n, std::max<std::size_t>(1, frames_of(window_s)));
  const std::size_t hop = std::max<std::size_t>(1, frames_of(0.01));
  double best = 0.0;
  for (std::size_t start = 0; start + window <= n; start += hop) {
    double sum = 0.0;
    for (std::size_t i = start; i < start + window; ++i) sum += left[i] + right[i];
    best = std::max(best, sum / static_cast<double>(window));
  }
  // The sides are summed, not averaged, so a mono clip reads 3 dB above one side alone. The floor
  // makes digital silence about -200.7.
  return -0.691 + 10.0 * std::log10(std::max(best, 1e-20));
}

// The floor turns zero into -240 dB instead of minus infinity.
double to_db(double linear) { return 20.0 * std::log10(std::max(linear, 1e-12)); }
double from_db(double db) { return std::pow(10.0, db / 20.0); }

void limit_peaks(Clip& clip, double ceiling) {
  const std::size_t n = clip.frames();
  if (n == 0) return;
  std::vector<double> gain(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double a = std::max(std::fabs(clip.left[i]), std::fabs(clip.right[i]));
    // Gain this frame needs by itself: with ceiling 0.9, a sample of 1.8 gets 0.5.
    gain[i] = a > ceiling ? ceiling / a : 1.0;
  }
  // Ramps may only rise slowly (release) going forward, and only rise slowly going backward
  // (attack), so the gain never exceeds what any sample needs.
  const double release_step = 1.0 / static_cast<double>(frames_of(0.05));
  // Steps are linear in gain: 1/2205 per frame for release and 1/44 for attack. A dip to 0.5 thus
  // starts 22 frames early and takes about 1103 frames to recover.
  const double attack_step = 1.0 / static_cast<double>(frames_of(0.001));
  for (std::size_t i = 1; i < n; ++i) gain[i] = std::min(gain[i], gain[i - 1] + release_step);
  // Both passes take minimums, so neither can raise a gain above what the ceiling allows. The loop
  // body starts at n - 2 and ends at 0 without the unsigned index wrapping.
  for (std::size_t i = n - 1; i-- > 0;) gain[i] = std::min(gain[i], gain[i + 1] + attack_step);
  for (std::size_t i = 0; i < n; ++i) {
    // One gain for both sides keeps the stereo balance and leaves mono sides equal.
    clip.left[i] = static_cast<float>(clip.left[i] * gain[i]);
    clip.right[i] = static_cast<float>(clip.right[i] * gain[i]);
  }
}

}  // namespace brivelo::soundgen

// Building blocks of the sound generator: a seeded random source, clips, filters,
// envelopes and the helpers that make loops seamless (wrap-around placement, two-period
// filtering) and that set a clip's level. Pure computation; called from one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace brivelo::soundgen {

// Every sound is made at the game's device rate, in frames per second.
constexpr int SAMPLE_RATE = 44100;
constexpr double PI = 3.14159265358979323846;

// Frames in `seconds` of sound, rounded to the nearest frame.
std::size_t frames_of(double seconds);

// Deterministic random source (splitmix64): the same seed always gives the same sounds.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : _state(seed) {}
  std::uint64_t next();
  // Uniform in [0, 1).
  double uniform();
  // Uniform in [lo, hi).
  double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
  // White noise sample, uniform in [-1, 1).
  double noise() { return 2.0 * uniform() - 1.0; }

 private:
  std::uint64_t _state;
};

// A sound in floating point, samples nominally in [-1, 1]. A mono clip keeps `right`
// equal to `left` and is written as one channel.
struct Clip {
  std::vector<float> left;
  std::vector<float> right;
  bool stereo = false;

  static Clip silence(std::size_t frames, bool stereo);
  std::size_t frames() const { return left.size(); }
  // Adds `value` at `frame` with an equal-power pan (-1 left .. +1 right); frames past the
  // end are dropped, or wrapped to the start when `wrap` is set (for loops).
  void add(std::size_t frame, double value, double pan = 0.0, bool wrap = false);
  void scale(double factor);
};

// The loop with its own last `context` frames before it and its first `context` frames
// after it (wrapping as often as needed), as it is handed to the encoder.
Clip with_loop_context(const Clip& loop, std::size_t context);

// Equal-power pan gains for pan in [-1, 1]: (left, right).
struct PanGains {
  double left;
  double right;
};
PanGains pan_gains(double pan);

// Zavalishin's trapezoidal state-variable filter: stable while its cutoff moves every
// sample. Cutoff in Hz (clamped below Nyquist), q > 0.
class Svf {
 public:
  struct Out {
    double low;
    double band;
    double high;
  };
  Out process(double x, double cutoff_hz, double q);

 private:
  double _ic1 = 0.0;
  double _ic2 = 0.0;
};

// One-pole low-pass, cutoff in Hz.
class OnePoleLow {
 public:
  double process(double x, double cutoff_hz);

 private:
  double _y = 0.0;
};

// Two-pole resonator: one vibration mode of a struck body. Fed a short noise burst it rings
// at `freq_hz`, its amplitude falling by e every `decay_s`; `gain` is its level for an
// impulse of 1 (the sine's own amplitude).
class Resonator {
 public:
  Resonator(double freq_hz, double decay_s, double gain);
  double process(double x);

 private:
  double _a1;
  double _a2;
  double _b0;
  double _y1 = 0.0;
  double _y2 = 0.0;
};

// Direct-form biquad, normalised so that a0 = 1. The factories give the RBJ low- and
// high-pass at `hz` with quality `q` (0.7071 Butterworth); two in a row with q 0.5412 and
// 1.3066 make a fourth-order Butterworth.
struct Biquad {
  double b0, b1, b2, a1, a2;
  double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
  static Biquad low_pass(double hz, double q);
  static Biquad high_pass(double hz, double q);
  double process(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// Exponentially decaying sine partial: amplitude e^(-t/decay_s), frequency gliding from
// `freq_start_hz` to `freq_hz` with time constant `glide_s` (0 = steady).
struct Partial {
  double freq_hz;
  double decay_s;
  double amp;
  double freq_start_hz = 0.0;
  double glide_s = 0.0;
};
// Adds the partial to `out` starting at frame `at` (mono, both sides alike unless panned).
void add_partial(Clip& out, std::size_t at, const Partial& p, double pan = 0.0, bool wrap = false);

// Raised-cosine ramp from 0 (x <= 0) to 1 (x >= 1).
double smooth_step(double x);

// A smooth random curve with exact period `period_frames`: a sum of sines whose cycle
// counts per period are whole numbers, scaled to about [-1, 1].
class PeriodicCurve {
 public:
  PeriodicCurve(Rng& rng, std::size_t period_frames, const std::vector<int>& cycles);
  double at(std::size_t frame) const;

 private:
  std::size_t _period;
  std::vector<int> _cycles;
  std::vector<double> _phases;
  std::vector<double> _weights;
};

// Runs a stateful per-sample process twice over one period and keeps the second pass, so
// the filter state at the loop point is the state of a loop already running: the last
// frame flows into the first. `step(frame, input)` returns the output sample.
std::vector<float> run_periodic(const std::vector<float>& input,
                                const std::function<double(std::size_t, double)>& step);

// Largest absolute sample of either side.
double peak(const Clip& clip);
// Root mean square over both sides.
double rms(const Clip& clip);
// Loudest root mean square over a sliding window (`window_s` seconds, hop 10 ms).
double max_window_rms(const Clip& clip, double window_s);
// Loudness of the loudest window (`window_s` seconds, hop 10 ms) after the K-weighting of
// ITU-R BS.1770 (a high shelf of +4 dB above about 1.7 kHz and a high-pass near 40 Hz, so
// that bright sounds count for more than deep ones, as they do to the ear), in LUFS:
// -0.691 + 10 log10 of the weighted mean square summed over both sides.
double loudest_window_lufs(const Clip& clip, double window_s);
double to_db(double linear);
double from_db(double db);

// Keeps every sample within `ceiling` by a smooth gain that ramps down over about 1 ms
// before a peak and recovers over about 50 ms after it. For one-shots only: it is not
// periodic.
void limit_peaks(Clip& clip, double ceiling);

}  // namespace brivelo::soundgen

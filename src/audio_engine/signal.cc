#include "audio_engine/signal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brivelo {
namespace {

enum class Wave { sine, square, triangle };

Wave wave_from_name(const std::string& name) {
  if (name == "square") return Wave::square;
  if (name == "triangle") return Wave::triangle;
  return Wave::sine;  // "sine" and every unknown or misspelt name
}

// Linear interpolation between two source values; `fraction` in [0, 1).
inline float lerp(float a, float b, float fraction) { return a + fraction * (b - a); }

// Step between the source positions of consecutive frames of the clip resampled to `count`
// frames (count >= 2, the clip at least 2 frames long): frame j lies at j * step.
inline double resample_step(std::size_t frames, std::size_t count) {
  return static_cast<double>(frames - 1) / static_cast<double>(count - 1);
}

// Source frame and fraction of resampled frame j (below the last one).
struct SourcePosition {
  std::size_t frame;
  float fraction;
};
inline SourcePosition source_position(std::size_t j, double step, std::size_t last) {
  const double pos = static_cast<double>(j) * step;  // below `last` for every j < count - 1
  const std::size_t frame = std::min(static_cast<std::size_t>(pos), last - 1);
  return {frame, static_cast<float>(pos - static_cast<double>(frame))};
}

// Calls emit(j, left, right) for the frames j = first .. count - 1 of the clip resampled to
// `count` frames.
template <typename Emit>
void for_each_resampled_frame(const StereoClip& clip, std::size_t count, Emit emit,
                              std::size_t first = 0) {
  const std::size_t n = clip.frame_count();
  const float* src = clip.samples.data();
  if (n == 0) return;
  if (n == 1 || count == 1) {
    for (std::size_t j = first; j < count; ++j) emit(j, src[0], src[1]);
    return;
  }
  const std::size_t last = n - 1;
  const double step = resample_step(n, count);
  for (std::size_t j = first; j + 1 < count; ++j) {
    const SourcePosition at = source_position(j, step, last);
    const float* frame = src + 2 * at.frame;
    emit(j, lerp(frame[0], frame[2], at.fraction), lerp(frame[1], frame[3], at.fraction));
  }
  emit(count - 1, src[2 * last], src[2 * last + 1]);  // the end stays the source's end
}

#if defined(__SSE2__)
// The bulk of render_one_shot's resampling, four frames per step in SSE2 registers: writes the
// frames 0 .. end - 1 (end = (count - 1) rounded down to a multiple of 4) and returns end. The
// same operations in the same order as the scalar path (positions in double, interpolation in
// float), so the results are identical.
std::size_t render_resampled_blocks(const StereoClip& clip, std::size_t count, float gl, float gr,
                                    std::int16_t* out) {
  const std::size_t n = clip.frame_count();
  constexpr std::size_t MAX_FRAMES = 0x7fffffff;  // frame numbers fit the 32-bit lanes
  if (n < 2 || count < 5 || n > MAX_FRAMES) return 0;
  const float* src = clip.samples.data();
  const __m128d step = _mm_set1_pd(resample_step(n, count));
  const __m128i last_start = _mm_set1_epi32(static_cast<std::int32_t>(n - 2));
  const __m128 gains = _mm_setr_ps(gl, gr, gl, gr);
  const __m128 low = _mm_set1_ps(-1.0f);
  const __m128 high = _mm_set1_ps(1.0f);
  const __m128 full_scale = _mm_set1_ps(32767.0f);
  const __m128d four = _mm_set1_pd(4.0);
  __m128d j01 = _mm_setr_pd(0.0, 1.0);
  __m128d j23 = _mm_setr_pd(2.0, 3.0);
  // Frames (l0 r0 l1 r1) of two output frames at source frames i0 and i1 with their fractions.
  auto interpolate = [src](std::int32_t i0, std::int32_t i1, __m128 fraction) {
    const auto* a0 = reinterpret_cast<const __m64*>(src + 2 * static_cast<std::size_t>(i0));
    const auto* a1 = reinterpret_cast<const __m64*>(src + 2 * static_cast<std::size_t>(i1));
    const __m128 a = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), a0), a1);
    const __m128 b = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), a0 + 1), a1 + 1);
    return _mm_add_ps(a, _mm_mul_ps(fraction, _mm_sub_ps(b, a)));
  };
  auto convert = [&](__m128 v) {  // as to_pcm16_sample, after the gains
    v = _mm_min_ps(_mm_max_ps(_mm_mul_ps(v, gains), low), high);
    return _mm_cvttps_epi32(_mm_mul_ps(v, full_scale));
  };
  const std::size_t end = (count - 1) & ~std::size_t{3};
  for (std::size_t j = 0; j < end; j += 4) {
    const __m128d pos01 = _mm_mul_pd(j01, step);
    const __m128d pos23 = _mm_mul_pd(j23, step);
    __m128i frame = _mm_unpacklo_epi64(_mm_cvttpd_epi32(pos01), _mm_cvttpd_epi32(pos23));
    const __m128i beyond = _mm_cmpgt_epi32(frame, last_start);  // at most the last frame but one
    frame = _mm_or_si128(_mm_and_si128(beyond, last_start), _mm_andnot_si128(beyond, frame));
    const __m128 fraction01 = _mm_cvtpd_ps(_mm_sub_pd(pos01, _mm_cvtepi32_pd(frame)));
    const __m128 fraction23 =
        _mm_cvtpd_ps(_mm_sub_pd(pos23, _mm_cvtepi32_pd(_mm_unpackhi_epi64(frame, frame))));
    alignas(16) std::int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), frame);
    const __m128 v01 = interpolate(at[0], at[1], _mm_unpacklo_ps(fraction01, fraction01));
    const __m128 v23 = interpolate(at[2], at[3], _mm_unpacklo_ps(fraction23, fraction23));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * j),
                     _mm_packs_epi32(convert(v01), convert(v23)));
    j01 = _mm_add_pd(j01, four);
    j23 = _mm_add_pd(j23, four);
  }
  return end;
}
#else
std::size_t render_resampled_blocks(const StereoClip&, std::size_t, float, float, std::int16_t*) {
  return 0;
}
#endif

// ---- Waveforms from a phase, without a library call per sample ----

constexpr double PI = std::numbers::pi;
constexpr double TWO_PI = 2.0 * std::numbers::pi;

// The phase brought into [-pi, pi] by whole turns (for phases below 2^51 rad; the game's reach
// about 1000 rad, where the reduction is exact to about 1e-13 rad). Adding and removing 1.5 * 2^52
// rounds to the nearest whole number without a conversion, so the loops below vectorise.
inline double reduce_phase(double phase) {
  constexpr double ROUNDER = 6755399441055744.0;  // 1.5 * 2^52
  const double turns = (phase * (1.0 / TWO_PI) + ROUNDER) - ROUNDER;
  return phase - turns * TWO_PI;
}

// A phase in [-pi, pi] folded into [-pi/2, pi/2] with the same sine: pi - theta above pi/2.
inline double fold_phase(double theta) {
  const double upper = theta > PI / 2 ? PI - theta : theta;
  return upper < -PI / 2 ? -PI - upper : upper;
}

// sin(x) for x in [-pi/2, pi/2]: its Taylor series to x^19, within 3e-16 there.
inline double sine_of_folded(double x) {
  const double x2 = x * x;
  double p = 1.0 / 121645100408832000.0;  // 1/19!
  p = p * -x2 + 1.0 / 355687428096000.0;  // 1/17!
  p = p * -x2 + 1.0 / 1307674368000.0;    // 1/15!
  p = p * -x2 + 1.0 / 6227020800.0;       // 1/13!
  p = p * -x2 + 1.0 / 39916800.0;         // 1/11!
  p = p * -x2 + 1.0 / 362880.0;           // 1/9!
  p = p * -x2 + 1.0 / 5040.0;             // 1/7!
  p = p * -x2 + 1.0 / 120.0;              // 1/5!
  p = p * -x2 + 1.0 / 6.0;                // 1/3!
  p = p * -x2 + 1.0;
  return x * p;
}

// Each waveform from phases, times the envelope, as floats: sin, the sign of sin ("square": 0
// where sin is exactly 0) or (2/pi) asin(sin) ("triangle": the folded phase scaled to [-1, 1]).
// Branch-free loops over whole arrays.
void shape_sine(const double* phase, const double* envelope, std::size_t n, float* out) {
  for (std::size_t k = 0; k < n; ++k) {
    out[k] = static_cast<float>(sine_of_folded(fold_phase(reduce_phase(phase[k]))) * envelope[k]);
  }
}

void shape_square(const double* phase, const double* envelope, std::size_t n, float* out) {
  for (std::size_t k = 0; k < n; ++k) {
    const double x = reduce_phase(phase[k]);  // sin has the sign of x in [-pi, pi]
    const double sign = x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0);
    out[k] = static_cast<float>(sign * envelope[k]);
  }
}

void shape_triangle(const double* phase, const double* envelope, std::size_t n, float* out) {
  for (std::size_t k = 0; k < n; ++k) {
    out[k] = static_cast<float>(fold_phase(reduce_phase(phase[k])) * (2.0 / PI) * envelope[k]);
  }
}

// The k-th of n frequencies spread evenly from `from` to `to`, both included.
inline double spread(double from, double to, double step, std::size_t k, std::size_t n) {
  return k + 1 == n && n > 1 ? to : static_cast<double>(k) * step + from;
}

// Steps of the envelope exp(-3k/n) taken by multiplication, restarted from exp() this often so
// that rounding cannot build up (it stays below 1e-13).
constexpr std::size_t ENVELOPE_RESTART = 256;

}  // namespace

PanGains pan_gains(double pan, double gain) {
  if (std::isnan(gain)) gain = 0.0;
  const double clamped = std::isnan(pan) ? 0.0 : std::clamp(pan, -1.0, 1.0);
  const double theta = (clamped + 1.0) * std::numbers::pi / 4.0;
  return {gain * std::cos(theta), gain * std::sin(theta)};
}

std::size_t resampled_frame_count(std::size_t frames, double rate) {
  const auto count = static_cast<std::size_t>(static_cast<double>(frames) / rate);
  return std::max<std::size_t>(count, 1);
}

const StereoClip& resample(const StereoClip& clip, double rate, StereoClip& storage) {
  if (rate == 1.0) return clip;
  storage.samples.clear();
  if (clip.frame_count() == 0) return storage;
  const std::size_t count = resampled_frame_count(clip.frame_count(), rate);
  storage.samples.resize(2 * count);
  float* out = storage.samples.data();
  for_each_resampled_frame(clip, count, [out](std::size_t j, float l, float r) {
    out[2 * j] = l;
    out[2 * j + 1] = r;
  });
  return storage;
}

StereoClip apply_gains(const StereoClip& clip, PanGains gains) {
  const auto gl = static_cast<float>(gains.left);
  const auto gr = static_cast<float>(gains.right);
  StereoClip scaled{std::vector<float>(clip.samples.size())};
  for (std::size_t i = 0; i + 1 < clip.samples.size(); i += 2) {
    scaled.samples[i] = clip.samples[i] * gl;
    scaled.samples[i + 1] = clip.samples[i + 1] * gr;
  }
  return scaled;
}

void to_pcm16(const StereoClip& clip, std::int16_t* out) {
  const float* src = clip.samples.data();
  const std::size_t count = clip.samples.size();
  for (std::size_t i = 0; i < count; ++i) out[i] = to_pcm16_sample(src[i]);
}

std::vector<std::int16_t> to_pcm16(const StereoClip& clip) {
  std::vector<std::int16_t> out(clip.samples.size());
  to_pcm16(clip, out.data());
  return out;
}

StereoClip to_stereo_float(std::span<const std::int16_t> samples, int channels) {
  const auto width = static_cast<std::size_t>(std::max(channels, 1));
  const std::size_t frames = samples.size() / width;
  const std::size_t right_column = width >= 2 ? 1 : 0;
  StereoClip clip{std::vector<float>(2 * frames)};
  for (std::size_t f = 0; f < frames; ++f) {
    clip.samples[2 * f] = static_cast<float>(samples[f * width]) / 32768.0f;
    clip.samples[2 * f + 1] = static_cast<float>(samples[f * width + right_column]) / 32768.0f;
  }
  return clip;
}

double wind_level(double speed_kmh) { return std::min(0.5, 0.12 + (speed_kmh / 25.0) * 0.38); }

std::size_t one_shot_sample_count(const StereoClip& clip, double rate) {
  if (clip.frame_count() == 0) return 0;
  if (rate == 1.0) return clip.samples.size();
  return 2 * resampled_frame_count(clip.frame_count(), rate);
}

void render_one_shot(const StereoClip& clip, double rate, PanGains gains, std::int16_t* out) {
  const auto gl = static_cast<float>(gains.left);
  const auto gr = static_cast<float>(gains.right);
  if (rate == 1.0) {
    const float* src = clip.samples.data();
    const std::size_t frames = clip.frame_count();
    for (std::size_t f = 0; f < frames; ++f) {
      out[2 * f] = to_pcm16_sample(src[2 * f] * gl);
      out[2 * f + 1] = to_pcm16_sample(src[2 * f + 1] * gr);
    }
    return;
  }
  const std::size_t count = one_shot_sample_count(clip, rate) / 2;
  const std::size_t done = render_resampled_blocks(clip, count, gl, gr, out);
  for_each_resampled_frame(
      clip, count,
      [out, gl, gr](std::size_t j, float l, float r) {
        out[2 * j] = to_pcm16_sample(l * gl);
        out[2 * j + 1] = to_pcm16_sample(r * gr);
      },
      done);
}

std::size_t tone_frame_count(double duration) {
  const auto count = static_cast<std::size_t>(SAMPLE_RATE * duration);
  return std::max<std::size_t>(count, 1);
}

std::vector<double> sweep_frequencies(double from, double to, std::size_t n) {
  const double step = n > 1 ? (to - from) / static_cast<double>(n - 1) : 0.0;
  std::vector<double> frequencies(n);
  for (std::size_t k = 0; k < n; ++k) frequencies[k] = spread(from, to, step, k, n);
  return frequencies;
}

std::vector<float> tone_signal(const ToneParams& tone) {
  const std::size_t n = tone_frame_count(tone.duration);
  const double time_step = tone.duration / static_cast<double>(n);
  const double envelope_ratio = std::exp(-3.0 / static_cast<double>(n));
  // First pass, in order: the phase (a running sum for a sweep) and the envelope.
  std::vector<double> phase(n);
  std::vector<double> envelope(n);
  const double sweep_step =
      tone.freq_end && n > 1 ? (*tone.freq_end - tone.freq) / static_cast<double>(n - 1) : 0.0;
  double frequency_sum = 0.0;  // running sum of the sweep's frequencies, Hz
  double level = 1.0;
  for (std::size_t k = 0; k < n; ++k) {
    const double t = static_cast<double>(k) * time_step;
    if (tone.freq_end) {
      frequency_sum += spread(tone.freq, *tone.freq_end, sweep_step, k, n);
      phase[k] = TWO_PI * frequency_sum / SAMPLE_RATE;
    } else {
      phase[k] = TWO_PI * tone.freq * t;
    }
    level = k % ENVELOPE_RESTART == 0 ? std::exp(-3.0 * t / tone.duration) : level * envelope_ratio;
    envelope[k] = level;
  }
  // Second pass, vectorised: the waveform times the envelope.
  std::vector<float> signal(n);
  switch (wave_from_name(tone.wave)) {
    case Wave::square:
      shape_square(phase.data(), envelope.data(), n, signal.data());
      break;
    case Wave::triangle:
      shape_triangle(phase.data(), envelope.data(), n, signal.data());
      break;
    case Wave::sine:
      shape_sine(phase.data(), envelope.data(), n, signal.data());
      break;
  }
  return signal;
}

StereoClip tone_frames(const ToneParams& tone) {
  const std::vector<float> signal = tone_signal(tone);
  const PanGains gains = pan_gains(tone.pan, tone.gain);
  const auto gl = static_cast<float>(gains.left);
  const auto gr = static_cast<float>(gains.right);
  StereoClip frames{std::vector<float>(2 * signal.size())};
  for (std::size_t k = 0; k < signal.size(); ++k) {
    frames.samples[2 * k] = signal[k] * gl;
    frames.samples[2 * k + 1] = signal[k] * gr;
  }
  return frames;
}

void render_tone(const ToneParams& tone, std::int16_t* out) {
  const std::vector<float> signal = tone_signal(tone);
  const PanGains gains = pan_gains(tone.pan, tone.gain);
  const auto gl = static_cast<float>(gains.left);
  const auto gr = static_cast<float>(gains.right);
  for (std::size_t k = 0; k < signal.size(); ++k) {
    out[2 * k] = to_pcm16_sample(signal[k] * gl);
    out[2 * k + 1] = to_pcm16_sample(signal[k] * gr);
  }
}

}  // namespace brivelo

#include "audio_engine/signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brivelo {
namespace {

enum class Wave { sine, square, triangle };

Wave wave_from_name(const std::string& name) {
  if (name == "square") return Wave::square;
  if (name == "triangle") return Wave::triangle;
  return Wave::sine;  // "sine" and every unknown or misspelt name
}

// One channel (stride 2) of the source at fractional frame position `pos`, 0 <= pos.
inline float interpolate(const float* src, std::size_t last_frame, double pos, int side) {
  const auto i = static_cast<std::size_t>(pos);
  if (i >= last_frame) return src[2 * last_frame + side];
  const double a = src[2 * i + side];
  const double b = src[2 * i + 2 + side];
  return static_cast<float>(a + (pos - static_cast<double>(i)) * (b - a));
}

// Calls emit(j, left, right) for every frame of the clip resampled to `count` frames.
template <typename Emit>
void for_each_resampled_frame(const StereoClip& clip, std::size_t count, Emit emit) {
  const std::size_t n = clip.frame_count();
  const float* src = clip.samples.data();
  if (n == 0) return;
  if (n == 1 || count == 1) {
    for (std::size_t j = 0; j < count; ++j) emit(j, src[0], src[1]);
    return;
  }
  const std::size_t last = n - 1;
  const double step = static_cast<double>(last) / static_cast<double>(count - 1);
  for (std::size_t j = 0; j + 1 < count; ++j) {
    const double pos = static_cast<double>(j) * step;
    emit(j, interpolate(src, last, pos, 0), interpolate(src, last, pos, 1));
  }
  emit(count - 1, src[2 * last], src[2 * last + 1]);  // the end stays the source's end
}

inline double waveform(Wave wave, double phase) {
  const double s = std::sin(phase);
  switch (wave) {
    case Wave::square:
      return s > 0.0 ? 1.0 : (s < 0.0 ? -1.0 : 0.0);
    case Wave::triangle:
      return (2.0 / std::numbers::pi) * std::asin(s);
    case Wave::sine:
      break;
  }
  return s;
}

}  // namespace

PanGains pan_gains(double pan, double gain) {
  const double clamped = std::clamp(pan, -1.0, 1.0);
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

std::vector<std::int16_t> to_pcm16(const StereoClip& clip) {
  std::vector<std::int16_t> out(clip.samples.size());
  std::transform(clip.samples.begin(), clip.samples.end(), out.begin(), to_pcm16_sample);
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
    for (std::size_t i = 0; i + 1 < clip.samples.size(); i += 2) {
      out[i] = to_pcm16_sample(src[i] * gl);
      out[i + 1] = to_pcm16_sample(src[i + 1] * gr);
    }
    return;
  }
  const std::size_t count = one_shot_sample_count(clip, rate) / 2;
  for_each_resampled_frame(clip, count, [out, gl, gr](std::size_t j, float l, float r) {
    out[2 * j] = to_pcm16_sample(l * gl);
    out[2 * j + 1] = to_pcm16_sample(r * gr);
  });
}

std::size_t tone_frame_count(double duration) {
  const auto count = static_cast<std::size_t>(SAMPLE_RATE * duration);
  return std::max<std::size_t>(count, 1);
}

std::vector<double> sweep_frequencies(double from, double to, std::size_t n) {
  std::vector<double> frequencies(n);
  if (n == 0) return frequencies;
  const double step = n > 1 ? (to - from) / static_cast<double>(n - 1) : 0.0;
  for (std::size_t k = 0; k < n; ++k) frequencies[k] = static_cast<double>(k) * step + from;
  if (n > 1) frequencies[n - 1] = to;  // exact, whatever the rounding of the steps
  return frequencies;
}

std::vector<float> tone_signal(const ToneParams& tone) {
  const std::size_t n = tone_frame_count(tone.duration);
  const Wave wave = wave_from_name(tone.wave);
  const double time_step = tone.duration / static_cast<double>(n);
  const double two_pi = 2.0 * std::numbers::pi;
  const std::vector<double> sweep =
      tone.freq_end ? sweep_frequencies(tone.freq, *tone.freq_end, n) : std::vector<double>{};
  std::vector<float> signal(n);
  double frequency_sum = 0.0;  // running sum of the sweep's frequencies, Hz
  for (std::size_t k = 0; k < n; ++k) {
    const double t = static_cast<double>(k) * time_step;
    double phase;
    if (tone.freq_end) {
      frequency_sum += sweep[k];
      phase = two_pi * frequency_sum / SAMPLE_RATE;
    } else {
      phase = two_pi * tone.freq * t;
    }
    const double envelope = std::exp(-3.0 * t / tone.duration);
    signal[k] = static_cast<float>(waveform(wave, phase) * envelope);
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

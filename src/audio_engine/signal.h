// The audio engine's signal arithmetic: the equal-power pan law, resampling by linear
// interpolation, conversion between 16-bit samples and float clips, and tone synthesis.
// Pure functions over whole sample arrays; no mixer, no device, no state. Any thread may call
// them (the engine calls them on the UI thread).
//
// Audio conventions: 44100 frames per second, stereo; float samples nominally in [-1.0, +1.0]
// (a 16-bit value divided by 32768); pan -1.0 (full left) .. +1.0 (full right); gain and level
// linear factors; rate a playback-speed factor > 0 (above 1.0 higher and shorter).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ports/audio_out.h"

namespace brivelo {

// Frames per second of every clip and tone; the mixer device runs at exactly this rate.
inline constexpr int SAMPLE_RATE = 44100;

// A stereo clip: interleaved 32-bit float frames (left, right, left, right, ...).
struct StereoClip {
  std::vector<float> samples;  // 2 values per frame

  std::size_t frame_count() const { return samples.size() / 2; }
  float left(std::size_t frame) const { return samples[2 * frame]; }
  float right(std::size_t frame) const { return samples[2 * frame + 1]; }
};

// Linear factors for the two ears.
struct PanGains {
  double left;
  double right;
};

// Equal-power pan law: pan clamped to [-1, 1], theta = (pan + 1) * pi/4,
// left = gain * cos(theta), right = gain * sin(theta). Centre gives 0.7071 * gain on each side.
// A pan that is not a number counts as the centre and such a gain as 0 (silence), so that bad
// arithmetic upstream can never turn into a full-scale burst.
PanGains pan_gains(double pan, double gain = 1.0);

// Frames of a clip of `frames` frames played at `rate`: frames / rate truncated, at least 1.
std::size_t resampled_frame_count(std::size_t frames, double rate);

// The clip played at `rate` (> 0), by linear interpolation of each channel; the first and last
// frames stay the source's first and last. A rate of exactly 1.0 returns `clip` itself without
// copying; otherwise the result is written to `storage` and `storage` is returned.
// An empty clip gives an empty clip.
const StereoClip& resample(const StereoClip& clip, double rate, StereoClip& storage);

// Each frame's left sample times gains.left and right sample times gains.right (as floats);
// the sides are never mixed into each other.
StereoClip apply_gains(const StereoClip& clip, PanGains gains);

// One float sample as a signed 16-bit value: clamped to [-1, 1], times 32767, truncated toward
// zero (+1.0 -> 32767, -0.001 -> -32). NaN gives -32767.
inline std::int16_t to_pcm16_sample(float sample) {
  const float floor = sample > -1.0f ? sample : -1.0f;  // written so that it compiles to
  const float clamped = floor < 1.0f ? floor : 1.0f;    // max/min instructions, vectorised
  return static_cast<std::int16_t>(static_cast<std::int32_t>(clamped * 32767.0f));
}

// The whole clip as interleaved signed 16-bit stereo, ready for a mixer chunk; the second form
// writes clip.samples.size() values to `out`.
std::vector<std::int16_t> to_pcm16(const StereoClip& clip);
void to_pcm16(const StereoClip& clip, std::int16_t* out);

// Decoded 16-bit samples (interleaved, `channels` per frame, channels >= 1) as a float clip:
// each value / 32768. One channel is duplicated to both sides; with more than two, the first
// two are kept as left and right.
StereoClip to_stereo_float(std::span<const std::int16_t> samples, int channels);

// Level (linear, 0..1) of the wind loop for a wind speed in km/h: 0.12 at calm, rising in a
// straight line to 0.5 at 25 km/h and staying there (a calm day stays audible; a gale leaves
// room for the game's one-shots).
double wind_level(double speed_kmh);

// ---- Rendering ready for the mixer: whole arrays, one pass, no intermediate clip ----

// Samples (2 per frame) that render_one_shot writes for this clip and rate.
std::size_t one_shot_sample_count(const StereoClip& clip, double rate);

// Resamples, applies the gains and converts in one pass, writing one_shot_sample_count values
// to `out`. Gives exactly to_pcm16(apply_gains(resample(clip, rate), gains)).
void render_one_shot(const StereoClip& clip, double rate, PanGains gains, std::int16_t* out);

// ---- Tone synthesis ----

// Samples per tone: SAMPLE_RATE * duration truncated, at least 1.
std::size_t tone_frame_count(double duration);

// A sweep's instantaneous frequencies in Hz: n values spread evenly from `from` to `to`, both
// included (the first exactly `from`, the last exactly `to`; with n = 1 just `from`).
std::vector<double> sweep_frequencies(double from, double to, std::size_t n);

// The tone's mono signal s(k) = w(k) * exp(-3k/n), k = 0 .. n-1: a steady tone has phase
// 2*pi*freq*t(k) with t(k) = k*duration/n; a sweep has frequencies spread evenly from freq to
// freq_end (both included) and the running-sum phase 2*pi*(f(0)+...+f(k))/SAMPLE_RATE.
// w is sin, the sign of sin ("square") or (2/pi)*asin(sin) ("triangle"); any other wave name
// gives a sine. pan and gain of `tone` are ignored here.
std::vector<float> tone_signal(const ToneParams& tone);

// The tone as stereo frames (s(k) * left gain, s(k) * right gain) with pan_gains(pan, gain).
StereoClip tone_frames(const ToneParams& tone);

// The tone converted for the mixer: 2 * tone_frame_count(duration) values written to `out`.
// Gives exactly to_pcm16(tone_frames(tone)).
void render_tone(const ToneParams& tone, std::int16_t* out);

}  // namespace brivelo

/*
 * Narrows decoded stereo to a compact clip, then widens it again when a sound is rendered. A
 * clip's channel count, set once on conversion, decides how the renderers step through its
 * samples. Callers size the output buffer first, since the renderers write through a bare pointer
 * without checking its length.
 */
#include "audio_engine/bank_clip.h"

#include <utility>

namespace brivelo {
namespace {

// A bank value as the float clip holds it.
inline float as_float(std::int16_t value) { return static_cast<float>(value) / 32768.0f; }

}  // namespace

BankClip bank_clip_from_stereo(std::vector<std::int16_t> stereo) {
  const std::size_t frames = stereo.size() / 2;
  // Starting false for no frames leaves an empty clip at two channels.
  bool same_sides = frames > 0;
  for (std::size_t f = 0; f < frames && same_sides; ++f) {
    same_sides = stereo[2 * f] == stereo[2 * f + 1];
  }
  if (!same_sides) {
    // Drops an odd trailing value: 5 values make 2 frames, so 4 are kept.
    stereo.resize(2 * frames);
    return {std::move(stereo), 2};
  }
  BankClip mono{std::vector<std::int16_t>(frames), 1};
  for (std::size_t f = 0; f < frames; ++f) mono.samples[f] = stereo[2 * f];
  return mono;
}

StereoClip to_stereo_float(const BankClip& clip) {
  return to_stereo_float(std::span<const std::int16_t>(clip.samples), clip.channels);
}

std::size_t one_shot_sample_count(const BankClip& clip, double rate) {
  if (clip.frame_count() == 0) return 0;
  // This exact test must match the one in render_one_shot, or the buffer size and the values
  // written could disagree.
  if (rate == 1.0) return 2 * clip.frame_count();
  return 2 * resampled_frame_count(clip.frame_count(), rate);
}

void render_one_shot(const BankClip& clip, double rate, PanGains gains, std::int16_t* out) {
  if (rate != 1.0) {
    // Resampling interpolates floats: it runs on the float clip, made for this sound only
    // (the longest one-shot, 3.6 s, takes about a megabyte for the moment).
    render_one_shot(to_stereo_float(clip), rate, gains, out);
    return;
  }
  const auto gl = static_cast<float>(gains.left);
  const auto gr = static_cast<float>(gains.right);
  const std::int16_t* src = clip.samples.data();
  const std::size_t frames = clip.frame_count();
  // Mono reads one value for both sides: frame 3 uses index 3 twice, while stereo uses 6 and 7.
  const std::size_t right = clip.channels == 2 ? 1 : 0;
  const std::size_t width = static_cast<std::size_t>(clip.channels);
  for (std::size_t f = 0; f < frames; ++f) {
    out[2 * f] = to_pcm16_sample(as_float(src[f * width]) * gl);
    out[2 * f + 1] = to_pcm16_sample(as_float(src[f * width + right]) * gr);
  }
}

void render_loop(const BankClip& clip, std::int16_t* out) {
  const std::int16_t* src = clip.samples.data();
  const std::size_t frames = clip.frame_count();
  if (clip.channels == 2) {
    // Stereo is already interleaved like the output, so one flat pass suffices.
    for (std::size_t i = 0; i < 2 * frames; ++i) out[i] = to_pcm16_sample(as_float(src[i]));
    return;
  }
  for (std::size_t f = 0; f < frames; ++f) out[2 * f] = out[2 * f + 1] = to_pcm16_sample(as_float(src[f]));
}

}  // namespace brivelo

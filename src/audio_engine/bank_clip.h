// How the sound bank keeps a decoded sound: the device format's signed 16-bit samples,
// interleaved, with one channel when both sides are the same throughout (a mono file, widened
// by the mixer's conversion, stays one column) and two otherwise. Half the memory of the float
// clips (a quarter for mono), and the same sound: a float clip holds exactly value / 32768, so
// every rendering below gives exactly what the float clip's rendering gives.
//
// Pure functions; any thread may call them (the engine renders on the UI thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "audio_engine/signal.h"

namespace brivelo {

struct BankClip {
  std::vector<std::int16_t> samples;  // `channels` values per frame
  int channels = 2;                   // 1 or 2

  std::size_t frame_count() const { return samples.size() / static_cast<std::size_t>(channels); }
};

// Stereo 16-bit frames as the bank keeps them: one column when left equals right in every
// frame (and there is at least one frame), else both (taken over without a copy). `stereo`
// holds 2 values per frame.
BankClip bank_clip_from_stereo(std::vector<std::int16_t> stereo);

// The float stereo clip of the sound: each value / 32768, a single column on both sides.
StereoClip to_stereo_float(const BankClip& clip);

// Values (2 per frame) that render_one_shot writes for this clip and rate.
std::size_t one_shot_sample_count(const BankClip& clip, double rate);

// The one-shot at `rate` with `gains`, ready for the mixer: exactly
// render_one_shot(to_stereo_float(clip), rate, gains, out).
void render_one_shot(const BankClip& clip, double rate, PanGains gains, std::int16_t* out);

// The loop as recorded, ready for the mixer (2 * frame_count values): exactly
// to_pcm16(to_stereo_float(clip), out), that is value * 32767 / 32768 truncated toward zero,
// which is never more than one step from the bank's value itself. (The engine plays a stereo
// loop from the bank's samples as they are, so as not to copy it at every start.)
void render_loop(const BankClip& clip, std::int16_t* out);

}  // namespace brivelo

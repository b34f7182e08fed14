// The 16-bit bank renders exactly what the float bank rendered: every one-shot at every pan,
// gain and rate, and every loop, sample by sample; a clip whose sides are the same is one column.
#include "audio_engine/bank_clip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <numbers>
#include <vector>

namespace brivelo {
namespace {

// Interleaved stereo: a sine on the left, another on the right (or the same on both), with
// the extremes of the 16-bit range at the start.
std::vector<std::int16_t> stereo(std::size_t frames, bool same_sides) {
  std::vector<std::int16_t> samples(2 * frames);
  for (std::size_t f = 0; f < frames; ++f) {
    const double t = static_cast<double>(f) / SAMPLE_RATE;
    const auto left = static_cast<std::int16_t>(
        std::lround(32000.0 * std::sin(2.0 * std::numbers::pi * 440.0 * t)));
    const auto right = static_cast<std::int16_t>(
        std::lround(25000.0 * std::sin(2.0 * std::numbers::pi * 660.0 * t)));
    samples[2 * f] = left;
    samples[2 * f + 1] = same_sides ? left : right;
  }
  const std::int16_t extremes[] = {-32768, 32767, -1, 1};
  for (std::size_t i = 0; i < std::min<std::size_t>(4, frames); ++i) {
    samples[2 * i] = extremes[i];
    if (same_sides) samples[2 * i + 1] = extremes[i];
  }
  return samples;
}

std::vector<std::int16_t> rendered(const StereoClip& clip, double rate, PanGains gains) {
  std::vector<std::int16_t> out(one_shot_sample_count(clip, rate));
  render_one_shot(clip, rate, gains, out.data());
  return out;
}

std::vector<std::int16_t> rendered(const BankClip& clip, double rate, PanGains gains) {
  std::vector<std::int16_t> out(one_shot_sample_count(clip, rate));
  render_one_shot(clip, rate, gains, out.data());
  return out;
}

TEST(BankClip, SidesThatAreTheSameThroughoutAreKeptAsOneColumn) {
  const BankClip mono = bank_clip_from_stereo(stereo(1000, true));
  EXPECT_EQ(mono.channels, 1);
  EXPECT_EQ(mono.frame_count(), 1000u);
  EXPECT_EQ(mono.samples.size(), 1000u);
  std::vector<std::int16_t> almost = stereo(1000, true);
  almost[2 * 999 + 1] += 1;  // one sample of the last frame differs
  const BankClip kept = bank_clip_from_stereo(almost);
  EXPECT_EQ(kept.channels, 2);
  EXPECT_EQ(kept.samples, almost);
  EXPECT_EQ(bank_clip_from_stereo({}).frame_count(), 0u);
  // Both give back the float clip exactly: value / 32768 on each side.
  for (const BankClip& clip : {mono, kept}) {
    const std::vector<std::int16_t> source = clip.channels == 1 ? stereo(1000, true) : almost;
    EXPECT_EQ(to_stereo_float(clip).samples, to_stereo_float(source, 2).samples);
  }
}

// Pans, gains and rates of every one-shot in the game (the shot's pan anywhere from left to
// right; the flight 0.9 to 1.1; the bounces 0.65 to 1.15), and gains beyond full scale.
TEST(BankClip, OneShotsAndLoopsRenderExactlyAsFromTheFloatClip) {
  const double pans[] = {-1.0, -0.7, -0.2, 0.0, 0.4, 0.9, 1.0, 3.0};
  const double gains[] = {0.0, 0.7, 0.8, 0.9, 1.0, 2.0};
  const double rates[] = {0.65, 0.85, 0.9, 0.97, 1.0, 1.0001, 1.05, 1.1, 1.15};
  for (const std::size_t frames : {1u, 2u, 7u, 4410u}) {
    for (const bool same_sides : {true, false}) {
      const std::vector<std::int16_t> source = stereo(frames, same_sides);
      const StereoClip float_clip = to_stereo_float(source, 2);
      const BankClip bank = bank_clip_from_stereo(source);
      ASSERT_EQ(bank.channels, same_sides ? 1 : 2);
      for (const double pan : pans) {
        for (const double gain : gains) {
          for (const double rate : rates) {
            ASSERT_EQ(rendered(bank, rate, pan_gains(pan, gain)),
                      rendered(float_clip, rate, pan_gains(pan, gain)))
                << frames << " frames, same sides " << same_sides << ", pan " << pan << ", gain "
                << gain << ", rate " << rate;
          }
        }
      }
      std::vector<std::int16_t> loop(2 * bank.frame_count());
      render_loop(bank, loop.data());
      EXPECT_EQ(loop, to_pcm16(float_clip)) << frames << " frames, same sides " << same_sides;
      // A stereo loop played from the bank's own samples is within one step of that.
      for (std::size_t i = 0; i < source.size() && !same_sides; ++i) {
        ASSERT_LE(std::abs(source[i] - loop[i]), 1) << i;
      }
    }
  }
}

}  // namespace
}  // namespace brivelo

/*
 * Checks the signal arithmetic against hand-worked tables, closed formulas and its own
 * step-by-step form. Small generators build clips and tone parameters, and the tests hand these
 * straight to the functions, with no state carried from one test to the next. The one-pass
 * renderers must match the chain of separate steps sample for sample, so a change of rounding or
 * order in one path has to be made in the other too. Elsewhere a comparison is exact where the
 * arithmetic allows it and otherwise has a small tolerance.
 */
#include "audio_engine/signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>

namespace brivelo {
namespace {

// A clip whose left channel rises from 0 by 0.01 per frame and whose right one is its negative.
StereoClip ramp_clip(std::size_t frames) {
  // Being linear in the frame number, the ramp has a known value at fractional positions too:
  // position 49.5 interpolates to 0.495 on the left and -0.495 on the right.
  StereoClip clip;
  for (std::size_t f = 0; f < frames; ++f) {
    clip.samples.push_back(static_cast<float>(f) * 0.01f);
    clip.samples.push_back(-static_cast<float>(f) * 0.01f);
  }
  return clip;
}

// A loud, irregular clip (deterministic), reaching past full scale once gain is applied.
StereoClip noisy_clip(std::size_t frames) {
  StereoClip clip;
  // The fixed seed and the wrap-around of unsigned 32-bit arithmetic give the same clip on each
  // run. The upper 16 bits of the state, read as a signed value and divided by 32768, land in [-1,
  // 1).
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < 2 * frames; ++i) {
    state = state * 1664525u + 1013904223u;
    clip.samples.push_back(static_cast<float>(static_cast<std::int16_t>(state >> 16)) / 32768.0f);
  }
  return clip;
}

// ---- Pan law ----

struct PanCase {
  double pan, left, right;
};

// The table is rounded to four decimals, so the tolerance is half a unit of the last one.
TEST(PanGains, FollowsTheEqualPowerTable) {
  const PanCase cases[] = {{-1.0, 1.0, 0.0},
                           {-0.5, 0.9239, 0.3827},
                           {0.0, 0.7071, 0.7071},
                           {0.5, 0.3827, 0.9239},
                           {1.0, 0.0, 1.0}};
  for (const PanCase& c : cases) {
    const PanGains g = pan_gains(c.pan);
    EXPECT_NEAR(g.left, c.left, 5e-5) << "pan " << c.pan;
    EXPECT_NEAR(g.right, c.right, 5e-5) << "pan " << c.pan;
  }
  EXPECT_DOUBLE_EQ(pan_gains(0.0).left, std::sqrt(0.5));
  EXPECT_EQ(pan_gains(-1.0).left, 1.0);
  EXPECT_EQ(pan_gains(-1.0).right, 0.0);
  EXPECT_EQ(pan_gains(1.0).right, 1.0);
  // The double nearest to pi/2 is not pi/2 itself, so its cosine is about 6e-17 and not 0; hence a
  // bound here but equality for the sine of 0 above.
  EXPECT_LT(pan_gains(1.0).left, 1e-16);  // cos(pi/2) in floating point
}

TEST(PanGains, ClampsPanAndScalesByGain) {
  EXPECT_EQ(pan_gains(3.0).left, pan_gains(1.0).left);
  EXPECT_EQ(pan_gains(3.0).right, pan_gains(1.0).right);
  EXPECT_EQ(pan_gains(-7.0).left, pan_gains(-1.0).left);
  EXPECT_EQ(pan_gains(-7.0).right, pan_gains(-1.0).right);
  const PanGains g = pan_gains(0.5, 0.8);
  EXPECT_DOUBLE_EQ(g.left, 0.8 * pan_gains(0.5).left);
  EXPECT_DOUBLE_EQ(g.right, 0.8 * pan_gains(0.5).right);
}

TEST(PanGains, NotANumberIsCentredOrSilent) {
  // NaN compares unequal to everything, itself included, so these equalities also prove that no
  // NaN gets through to the gains.
  const PanGains centre = pan_gains(std::nan(""), 0.5);
  EXPECT_EQ(centre.left, pan_gains(0.0, 0.5).left);
  EXPECT_EQ(centre.right, pan_gains(0.0, 0.5).right);
  const PanGains silent = pan_gains(0.3, std::nan(""));
  EXPECT_EQ(silent.left, 0.0);
  EXPECT_EQ(silent.right, 0.0);
}

// ---- Resampling ----

struct RateCase {
  double rate;
  std::size_t frames;
};

TEST(Resample, FrameCountsAndEndPoints) {
  const StereoClip clip = ramp_clip(100);
  // The counts are truncated quotients: 100 / 1.15 = 86.96 gives 86 and 100 / 0.65 = 153.8 gives
  // 153.
  for (const RateCase& c : {RateCase{2.0, 50}, {0.5, 200}, {1.15, 86}, {0.65, 153}}) {
    StereoClip storage;
    const StereoClip& out = resample(clip, c.rate, storage);
    // A wrong count must end the test here, because the lines below index up to frame c.frames -
    // 1.
    ASSERT_EQ(out.frame_count(), c.frames) << "rate " << c.rate;
    EXPECT_EQ(resampled_frame_count(100, c.rate), c.frames);
    EXPECT_EQ(out.left(0), clip.left(0));
    EXPECT_EQ(out.right(0), clip.right(0));
    // Exact equality: the last output frame has to be the source's frame 99 itself, not a
    // neighbour blended with rounding error.
    EXPECT_EQ(out.left(c.frames - 1), clip.left(99)) << "rate " << c.rate;
    EXPECT_EQ(out.right(c.frames - 1), clip.right(99)) << "rate " << c.rate;
    // Frame j lies at source position j * 99 / (frames - 1), linearly interpolated.
    for (std::size_t j = 0; j < c.frames; ++j) {
      const double pos = static_cast<double>(j) * 99.0 / static_cast<double>(c.frames - 1);
      EXPECT_NEAR(out.left(j), pos * 0.01, 1e-5) << "rate " << c.rate << " frame " << j;
      EXPECT_NEAR(out.right(j), -pos * 0.01, 1e-5) << "rate " << c.rate << " frame " << j;
    }
  }
}

TEST(Resample, RateOneReturnsTheClipItselfAndOtherRatesResample) {
  const StereoClip clip = ramp_clip(100);
  StereoClip storage;
  // Addresses are compared, not contents, since a copy with equal samples would also pass a
  // comparison by value. The empty storage then shows that nothing was written on the way.
  EXPECT_EQ(&resample(clip, 1.0, storage), &clip);
  EXPECT_TRUE(storage.samples.empty());
  // The shortcut is for exactly 1.0: this rate goes through interpolation, and 100 / 1.0001 =
  // 99.99 truncates to 99 frames.
  const StereoClip& near_one = resample(clip, 1.0001, storage);
  EXPECT_EQ(&near_one, &storage);
  EXPECT_EQ(near_one.frame_count(), 99u);
}

TEST(Resample, TinyClipsAndCounts) {
  // A single frame has no neighbour to interpolate towards, so all 1 / 0.25 = 4 output frames
  // repeat it.
  StereoClip one{{0.25f, -0.5f}};
  StereoClip storage;
  const StereoClip& stretched = resample(one, 0.25, storage);
  ASSERT_EQ(stretched.frame_count(), 4u);
  for (std::size_t j = 0; j < 4; ++j) {
    EXPECT_EQ(stretched.left(j), 0.25f);
    EXPECT_EQ(stretched.right(j), -0.5f);
  }
  const StereoClip clip = ramp_clip(100);
  // The storage still holds the four frames of the previous call and must shrink to one. The
  // reference `stretched` names that same storage, so it no longer describes the earlier result
  // after this call.
  const StereoClip& squeezed = resample(clip, 1000.0, storage);  // 100 / 1000 -> at least 1
  ASSERT_EQ(squeezed.frame_count(), 1u);
  EXPECT_EQ(squeezed.left(0), clip.left(0));
}

// ---- Conversion ----

TEST(ToPcm16, ClampsScalesBy32767AndTruncates) {
  EXPECT_EQ(to_pcm16_sample(1.0f), 32767);
  EXPECT_EQ(to_pcm16_sample(-1.0f), -32767);
  // 0.001 * 32767 = 32.767, which truncates to 32; rounding to nearest would give 33.
  EXPECT_EQ(to_pcm16_sample(0.001f), 32);
  EXPECT_EQ(to_pcm16_sample(-0.001f), -32);
  EXPECT_EQ(to_pcm16_sample(1.5f), 32767);
  EXPECT_EQ(to_pcm16_sample(-2.0f), -32767);
  EXPECT_EQ(to_pcm16_sample(0.0f), 0);
  // Decoding divides by 32768 but encoding multiplies by 32767, so the largest 16-bit value does
  // not survive the round trip: 32767 / 32768 * 32767 is just above 32766.
  EXPECT_EQ(to_pcm16_sample(32767.0f / 32768.0f), 32766);
  EXPECT_EQ(to_pcm16_sample(std::nanf("")), -32767);
  const StereoClip clip{{1.0f, -1.0f, 0.001f, -0.001f}};
  EXPECT_EQ(to_pcm16(clip), (std::vector<std::int16_t>{32767, -32767, 32, -32}));
}

TEST(ToStereoFloat, DividesBy32768AndDuplicatesMono) {
  const std::vector<std::int16_t> stereo{-32768, 32767, 16384, 0};
  const StereoClip s = to_stereo_float(stereo, 2);
  // Exact comparison works because a 16-bit integer fits a float and division by a power of two
  // loses no bits.
  EXPECT_EQ(s.samples, (std::vector<float>{-1.0f, 32767.0f / 32768.0f, 0.5f, 0.0f}));
  const std::vector<std::int16_t> mono{8192, -16384};
  const StereoClip m = to_stereo_float(mono, 1);
  EXPECT_EQ(m.samples, (std::vector<float>{0.25f, 0.25f, -0.5f, -0.5f}));
}

TEST(ApplyGains, ScalesEachSideAloneWithoutMixingThem) {
  const StereoClip clip{{0.5f, 0.25f, -0.5f, 0.75f}};
  const StereoClip left_only = apply_gains(clip, pan_gains(-1.0));
  EXPECT_EQ(left_only.samples[0], 0.5f);
  EXPECT_EQ(left_only.samples[2], -0.5f);
  EXPECT_LT(std::abs(left_only.samples[1]), 1e-16f);  // the right side is silenced, not moved
  EXPECT_LT(std::abs(left_only.samples[3]), 1e-16f);
}

// ---- The one-pass renderer gives exactly the step-by-step result ----

TEST(RenderOneShot, EqualsResampleThenGainsThenConversion) {
  // One frame leaves nothing to interpolate between, two and three put the end points next to each
  // other, and 3001 gives long runs at odd fractional positions.
  for (std::size_t frames : {1, 2, 3, 7, 3001}) {
    const StereoClip clip = noisy_clip(frames);
    for (double rate : {1.0, 2.0, 0.5, 1.15, 0.65, 0.9, 1.0001, 0.1}) {
      for (auto [pan, gain] : {std::pair{0.0, 1.0}, {-1.0, 1.0}, {0.3, 0.8}, {1.0, 2.0}}) {
        // It has to outlive the expression below, because for rates other than 1.0 the resampled
        // clip is a reference to it.
        StereoClip storage;
        const std::vector<std::int16_t> expected =
            to_pcm16(apply_gains(resample(clip, rate, storage), pan_gains(pan, gain)));
        // The renderer gets a bare pointer and no length, so the buffer must have its full size
        // before the call.
        std::vector<std::int16_t> rendered(one_shot_sample_count(clip, rate));
        render_one_shot(clip, rate, pan_gains(pan, gain), rendered.data());
        EXPECT_EQ(rendered, expected)
            << frames << " frames, rate " << rate << " pan " << pan << " gain " << gain;
      }
    }
  }
}

// Gain 2 at the centre is 1.4142 per side. 0.75 * 1.4142 = 1.06 is past full scale and must clamp,
// while 0.25 * 1.4142 = 0.3536 stays in range and becomes 11584.
TEST(RenderOneShot, GainTwoClipsInsteadOfWrapping) {
  const StereoClip loud{{0.75f, -0.75f, 0.25f, -0.25f}};
  std::vector<std::int16_t> out(one_shot_sample_count(loud, 1.0));
  render_one_shot(loud, 1.0, pan_gains(0.0, 2.0), out.data());
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[1], -32767);
  // The gain is narrowed to float before the multiplication, as in the renderer's float
  // arithmetic, so that truncation falls on the same integer.
  EXPECT_EQ(out[2],
            static_cast<std::int16_t>(0.25f * static_cast<float>(2.0 * std::sqrt(0.5)) * 32767.0f));
}

TEST(WindLevel, RisesFromCalmToAStormAndStays) {
  // The slope is (0.5 - 0.12) / 25 = 0.0152 per km/h, so 6 km/h gives 0.12 + 0.0912 = 0.2112. The
  // rows after 25 check the plateau.
  const std::pair<double, double> table[] = {{0, 0.12},   {6, 0.2112},  {14, 0.3328},
                                             {20, 0.424}, {22, 0.4544}, {24, 0.4848},
                                             {25, 0.5},   {32, 0.5},    {40, 0.5}};
  for (auto [speed, level] : table) EXPECT_NEAR(wind_level(speed), level, 1e-12) << speed;
}

// ---- Tones ----

double envelope(std::size_t k, std::size_t n) {
  return std::exp(-3.0 * static_cast<double>(k) / static_cast<double>(n));
}

// Fields not set here keep their defaults; a test makes a sweep by assigning freq_end afterwards.
ToneParams steady(double freq, double duration, const char* wave = "sine") {
  ToneParams t;
  t.freq = freq;
  t.duration = duration;
  t.wave = wave;
  return t;
}

TEST(Tone, DefaultSineHasItsLengthPeakAndDecay) {
  const ToneParams tone;  // 440 Hz, 0.08 s, sine, centre, gain 0.2
  const StereoClip frames = tone_frames(tone);
  ASSERT_EQ(frames.frame_count(), 3528u);
  const double peak = 0.2 * std::sqrt(0.5);
  // Over one period (about 100 frames at 440 Hz), with the envelope taken out, each side
  // reaches the peak; the envelope brings it from the full peak to about 5 % of it.
  double first_max = 0, last_max = 0;
  // A period is 44100 / 440 = 100.2 frames, so 101 consecutive frames cover a whole one wherever
  // they start.
  for (std::size_t k = 0; k < 101; ++k) {
    first_max = std::max(first_max, std::abs(frames.left(k)) / envelope(k, 3528));
  }
  for (std::size_t k = 3528 - 101; k < 3528; ++k) {
    last_max = std::max(last_max, std::abs(frames.left(k)) / envelope(k, 3528));
  }
  // Some sample lies within half a frame of the crest, which is 0.031 radians, so the measured
  // maximum falls short by at most 0.05 %, inside the 0.1 % allowed.
  EXPECT_NEAR(first_max, peak, 1e-3 * peak);
  EXPECT_NEAR(last_max, peak, 1e-3 * peak);
  EXPECT_NEAR(envelope(3527, 3528), 0.0498, 0.0001);
  for (std::size_t k = 0; k < 3528; ++k) {
    ASSERT_EQ(frames.left(k), frames.right(k));
    ASSERT_LE(std::abs(frames.left(k)), peak + 1e-7);
  }
}

TEST(Tone, ShorterThanOneSampleIsOneSilentSample) {
  for (const char* wave : {"sine", "square", "triangle"}) {
    // The duration is half a sample period: 44100 / 88200 = 0.5 truncates to 0 and is raised to 1.
    // That one sample has phase 0, where all three waves are 0.
    const std::vector<float> s = tone_signal(steady(440.0, 1.0 / 88200.0, wave));
    ASSERT_EQ(s.size(), 1u) << wave;
    EXPECT_EQ(s[0], 0.0f) << wave;
  }
}

// The sweep's running sum already includes f(k), so sample k has phase 2*pi*440*(k+1)/44100, which
// is the steady tone's phase at k + 1.
TEST(Tone, SweepOfOneFrequencyIsTheSteadyToneOneSampleAhead) {
  ToneParams sweep = steady(440.0, 0.1);
  sweep.freq_end = 440.0;
  const std::vector<float> swept = tone_signal(sweep);
  const std::vector<float> plain = tone_signal(steady(440.0, 0.1));
  const std::size_t n = plain.size();
  ASSERT_EQ(n, 4410u);
  ASSERT_EQ(swept.size(), n);
  // Stops one short of n because plain[k + 1] is read. Each side is divided by the envelope of its
  // own index, as the two samples compared have decayed by different amounts.
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const double swept_wave = swept[k] / envelope(k, n);
    const double plain_wave = plain[k + 1] / envelope(k + 1, n);
    ASSERT_NEAR(swept_wave, plain_wave, 2e-5) << "sample " << k;
  }
  EXPECT_NE(swept[0], 0.0f);  // the sweep's first sample already has a phase
  EXPECT_EQ(plain[0], 0.0f);
}

TEST(Tone, ZeroHertzIsSilenceOfItsLength) {
  for (const char* wave : {"sine", "square", "triangle"}) {
    const std::vector<float> s = tone_signal(steady(0.0, 0.05, wave));
    ASSERT_EQ(s.size(), 2205u) << wave;
    for (float v : s) ASSERT_EQ(v, 0.0f) << wave;
  }
}

TEST(Tone, SquareStartsAtZeroThenSwingsByTheEnvelope) {
  const std::vector<float> s = tone_signal(steady(620.0, 0.05, "square"));
  const std::size_t n = s.size();
  EXPECT_EQ(s[0], 0.0f);
  for (std::size_t k = 1; k < n; ++k) {
    const double sine = std::sin(2.0 * std::numbers::pi * 620.0 * static_cast<double>(k) / 44100.0);
    // After k = 0 the sine is never zero here: 620 * k / 44100 = 31k / 2205 cycles, and 62k is not
    // divisible by 2205 for k below 2205. The two-way sign is therefore enough.
    const double sign = sine > 0 ? 1.0 : -1.0;
    ASSERT_NEAR(s[k], sign * envelope(k, n), 1e-6) << "sample " << k;
  }
  // The envelope's last value: exp(-3 (n-1)/n), about e^-3 = 0.0498.
  EXPECT_NEAR(std::abs(s[n - 1]), envelope(n - 1, n), 1e-7);
  EXPECT_NEAR(std::abs(s[n - 1]), 0.0498, 0.0005);
}

TEST(Tone, TriangleFollowsTheSinePhase) {
  // 11025 Hz moves a quarter cycle per sample: 0, +1, 0, -1 before the envelope.
  const std::vector<float> s = tone_signal(steady(11025.0, 0.01, "triangle"));
  const std::size_t n = s.size();
  EXPECT_EQ(s[0], 0.0f);
  EXPECT_NEAR(s[1], envelope(1, n), 1e-6);
  // The phase is pi only up to rounding, so the value is tiny but need not be 0, unlike sample 0.
  EXPECT_NEAR(s[2], 0.0, 1e-6);
  EXPECT_NEAR(s[3], -envelope(3, n), 1e-6);
  // A quarter of the way up a triangle is 0.5, where a sine would be 0.7071.
  const std::vector<float> slow = tone_signal(steady(44100.0 / 24.0, 0.01, "triangle"));
  // One cycle takes 24 samples, so the triangle climbs from 0 to 1 in six and stands at 2/6 on
  // sample 2. A sine would be at 0.5 there.
  EXPECT_NEAR(slow[2] / envelope(2, slow.size()), 2.0 / 6.0, 1e-6);
}

TEST(Tone, UnknownWaveNamesGiveASine) {
  // Names match case-sensitively, so "Square" is as unknown as "saw"; both must give the very
  // samples of the plain sine.
  EXPECT_EQ(tone_signal(steady(500.0, 0.08, "Square")), tone_signal(steady(500.0, 0.08)));
  EXPECT_EQ(tone_signal(steady(500.0, 0.08, "saw")), tone_signal(steady(500.0, 0.08)));
}

TEST(Tone, BeaconSweepRunsFrom1000To920Hz) {
  const std::vector<double> f = sweep_frequencies(1000.0, 920.0, 6615);
  ASSERT_EQ(f.size(), 6615u);
  EXPECT_EQ(f.front(), 1000.0);
  EXPECT_EQ(f.back(), 920.0);
  // With both ends included, 6615 values have 6614 steps between them.
  EXPECT_NEAR(f[1] - f[0], -80.0 / 6614.0, 1e-12);
  EXPECT_EQ(sweep_frequencies(1000.0, 920.0, 1), std::vector<double>{1000.0});

  ToneParams beacon = steady(1000.0, 0.15);
  beacon.freq_end = 920.0;
  const std::vector<float> s = tone_signal(beacon);
  ASSERT_EQ(s.size(), 6615u);
  // The envelope is 1 at k = 0, so only the phase of the first frequency remains.
  EXPECT_FLOAT_EQ(s[0], static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 / 44100.0)));
  double sum = 0;
  for (double v : f) sum += v;
  // The frequencies average 960 Hz, so the phase ends at 960 * 6615 / 44100 = 144 whole cycles.
  // The sine crosses zero steeply there, which makes this check sensitive to drift in the running
  // sum.
  EXPECT_NEAR(s.back(), std::sin(2.0 * std::numbers::pi * sum / 44100.0) * envelope(6614, 6615),
              1e-6);
}

TEST(Tone, GameTonesStayWithinTheirGainAndRenderExactly) {
  // The initialisers are positional: freq, freq_end, duration, wave, pan, gain. A reordering of
  // the struct's fields would change what these rows mean.
  ToneParams beacon{1000.0, 920.0, 0.15, "sine", -0.4, 0.13};
  ToneParams click{680.0, std::nullopt, 0.08, "triangle", 1.0, 0.18};
  ToneParams power{880.0, std::nullopt, 0.09, "sine", 0.0, 0.16};
  ToneParams tick{620.0, std::nullopt, 0.05, "square", -1.0, 0.16};
  for (const ToneParams& tone : {beacon, click, power, tick}) {
    const StereoClip frames = tone_frames(tone);
    ASSERT_EQ(frames.frame_count(), tone_frame_count(tone.duration));
    // Neither pan factor exceeds 1, so the gain bounds both sides; at the hard pans of click and
    // tick one side carries all of it.
    for (float v : frames.samples) ASSERT_LE(std::abs(v), tone.gain + 1e-7) << tone.wave;
    std::vector<std::int16_t> rendered(frames.samples.size());
    render_tone(tone, rendered.data());
    EXPECT_EQ(rendered, to_pcm16(frames)) << tone.wave;
  }
  EXPECT_EQ(tone_frame_count(0.15), 6615u);
  EXPECT_EQ(tone_frame_count(0.09), 3969u);
}

}  // namespace
}  // namespace brivelo

// The generator's own deterministic pieces: the random source, seamless loops, the level
// setting and the WAV writer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "soundgen/analysis.h"
#include "soundgen/lame_tag.h"
#include "soundgen/sounds.h"
#include "soundgen/wav.h"

namespace brivelo::soundgen {
namespace {

TEST(RngTest, SameSeedSameSequenceOtherSeedOther) {
  Rng a(42);
  Rng b(42);
  Rng c(43);
  int differing = 0;
  for (int i = 0; i < 1000; ++i) {
    // Each generator is drawn from once per pass, so a, b and c stay at the same position in their
    // sequences; x is kept because a second call on a would move it ahead of b.
    const double x = a.uniform();
    ASSERT_EQ(x, b.uniform());
    ASSERT_GE(x, 0.0);
    ASSERT_LT(x, 1.0);
    if (x != c.uniform()) ++differing;
  }
  // Two different seeds may give the same value now and then, so up to nine matches in 1000 draws
  // are let through.
  EXPECT_GT(differing, 990);
}

TEST(RenderTest, SameRecipeGivesIdenticalSamples) {
  for (const SoundRecipe& recipe : sound_recipes()) {
    if (recipe.kind == SoundKind::loop) continue;  // long; their pieces are covered below
    // Both renders run from scratch in one process, so a render that kept random or filter state
    // from an earlier call would differ here. The comparison is on the 16-bit samples, so
    // differences that vanish in rounding do not count.
    EXPECT_EQ(to_pcm16(render_sound(recipe)), to_pcm16(render_sound(recipe))) << recipe.name;
  }
}

TEST(RenderTest, OneShotsReachTheirLevelUnderTheCeiling) {
  for (const SoundRecipe& recipe : sound_recipes()) {
    if (recipe.kind == SoundKind::loop) continue;
    const Clip clip = render_sound(recipe);
    // render_sound limits after its last scaling, so the ceiling holds apart from rounding, for
    // which the factor 1.0001 leaves room. A ceiling of -3 dBFS is a peak of about 0.708.
    EXPECT_LE(peak(clip), from_db(recipe.ceiling_dbfs) * 1.0001) << recipe.name;
    // Reading level_db as LUFS works because the one-shots in the table are all measured by
    // loudness_100ms; one with another measure would need its own check. The 0.5 dB covers what
    // the final limiting takes away.
    EXPECT_NEAR(loudest_window_lufs(clip, 0.1), recipe.level_db, 0.5) << recipe.name;
  }
}

// A loop rendered with a short period must still flow from its last frame to its first.
TEST(LoudnessTest, WeighsBrightSoundsAboveDeepOnesAtTheSameLevel) {
  // The amplitude of 0.5 puts the tone 6.02 dB under full scale, which is the -6.02 in the
  // expected value below.
  const auto sine = [](double hz) {
    Clip clip = Clip::silence(frames_of(0.5), false);
    for (std::size_t i = 0; i < clip.frames(); ++i) {
      clip.left[i] = clip.right[i] = static_cast<float>(0.5 * std::sin(2.0 * PI * hz * static_cast<double>(i) / SAMPLE_RATE));
    }
    return clip;
  };
  // A full-scale 1 kHz sine on both sides reads about +0.1 LUFS (-3 dB per side, +3 dB for two).
  EXPECT_NEAR(loudest_window_lufs(sine(1000.0), 0.1), -6.02 + 0.1, 0.3);
  // K-weighting lifts the treble by a shelf and cuts the deep bass, so equal amplitudes must read
  // louder at 4 kHz and quieter at 30 Hz than at 1 kHz.
  EXPECT_GT(loudest_window_lufs(sine(4000.0), 0.1), loudest_window_lufs(sine(1000.0), 0.1) + 3.0);
  EXPECT_LT(loudest_window_lufs(sine(30.0), 0.1), loudest_window_lufs(sine(1000.0), 0.1) - 3.0);
}

TEST(LoopTest, AmbienceLoopsAreSeamlessAndExactlyOnePeriod) {
  struct Case {
    const char* name;
    // The renderers are called directly because the recipes' render functions take no period and
    // are fixed at LOOP_S. Two seconds keep the test quick, and the loop must close at whatever
    // period is asked for.
    Clip (*render)(double);
  };
  for (const Case& c : {Case{"wind", render_wind}, Case{"birds", render_birds}, Case{"rain", render_rain}}) {
    const Clip clip = c.render(2.0);
    ASSERT_EQ(clip.frames(), frames_of(2.0)) << c.name;
    const SeamReport seam = seam_report(clip);
    EXPECT_LE(seam.jump, seam.typical) << c.name;
    // A silent clip would pass the jump check with nothing to jump, so both sides of the seam must
    // carry sound.
    EXPECT_GT(seam.head_rms, 0.0) << c.name;
    EXPECT_GT(seam.tail_rms, 0.0) << c.name;
  }
}

TEST(LoopTest, PeriodicFilteringCarriesStateAcrossTheSeam) {
  // A sharp low-pass of a periodic square wave: filtered once from rest, the start would
  // rise from 0; run over two periods, the first frame continues the last.
  std::vector<float> square(4410);
  // Each half wave lasts 441 samples, so 4410 samples hold five whole periods. The last half is -1
  // and the first is +1, which makes the wrap a true edge of the wave, like those inside it.
  for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / 441) % 2 == 0 ? 1.0f : -1.0f;
  // The filter lives outside the lambda and is captured by reference, so its state passes from
  // sample to sample and from the first run over the period into the second.
  OnePoleLow low;
  const std::vector<float> out = run_periodic(square, [&](std::size_t, double x) { return low.process(x, 50.0); });
  double largest_step = 0.0;
  for (std::size_t i = 1; i < out.size(); ++i) largest_step = std::max(largest_step, double(std::fabs(out[i] - out[i - 1])));
  // The step across the wrap may be no larger than the largest step within the loop, so the seam
  // does not stand out.
  EXPECT_LE(std::fabs(out.front() - out.back()), largest_step);
  // Started from rest, a 50 Hz low-pass would leave the first sample close to 0. A clearly larger
  // value shows that the state from the end of the period was carried in.
  EXPECT_GT(std::fabs(out.front()), 0.1);
}

TEST(LoopTest, WrappedEventsContinueAtTheStart) {
  // With 100 frames, frame 99 is the last valid one and a wrapped 103 lands on 103 - 100 = 3. The
  // unwrapped 105 would show up at frame 5 if it were wrapped by mistake.
  Clip clip = Clip::silence(100, true);
  clip.add(99, 0.5, 0.0, true);
  clip.add(103, 0.25, 0.0, true);
  clip.add(105, 1.0);  // not wrapped: dropped
  EXPECT_FLOAT_EQ(clip.left[99], 0.5f);
  EXPECT_FLOAT_EQ(clip.left[3], 0.25f);
  EXPECT_FLOAT_EQ(clip.left[5], 0.0f);
}

TEST(PeriodicCurveTest, RepeatsEveryPeriod) {
  Rng rng(7);
  const PeriodicCurve curve(rng, 1000, {1, 3, 7});
  for (std::size_t i : {0u, 1u, 499u, 999u}) EXPECT_DOUBLE_EQ(curve.at(i), curve.at(i + 1000));
  // Repeating alone would still allow a jump at the end of the period. Frames 999 and 0 are
  // neighbours when looped, so their values must also lie close together.
  EXPECT_NEAR(curve.at(999), curve.at(0), 0.05);
}

TEST(LimiterTest, KeepsPeaksUnderTheCeilingAndLeavesQuietPartsAlone) {
  Clip clip = Clip::silence(44100, false);
  for (std::size_t i = 0; i < clip.frames(); ++i) {
    const float s = static_cast<float>(0.1 * std::sin(0.05 * static_cast<double>(i)));
    clip.left[i] = clip.right[i] = s;
  }
  // A single spike far over the 0.8 ceiling stands in a sine of only 0.1, so any change to the
  // sine elsewhere can come only from the limiter's gain around the spike.
  clip.left[20000] = clip.right[20000] = 1.5f;
  limit_peaks(clip, 0.8);
  EXPECT_LE(peak(clip), 0.8 + 1e-6);
  // Frames 100 and 40000 lie almost 20000 frames before and after the spike, where the gain must
  // be back at 1. The argument 5.0 is 0.05 * 100.
  EXPECT_NEAR(clip.left[100], 0.1 * std::sin(5.0), 1e-6);
  EXPECT_NEAR(clip.left[40000], 0.1 * std::sin(0.05 * 40000.0), 1e-6);
}

TEST(ResampleTest, MatchesTheEngineLengthsAndKeepsTheEnds) {
  Clip clip = Clip::silence(100, false);
  // Each sample's value is its own index, so a resampled value tells directly which source
  // position it was read from.
  for (std::size_t i = 0; i < 100; ++i) clip.left[i] = clip.right[i] = static_cast<float>(i);
  const struct {
    double rate;
    std::size_t frames;
  } cases[] = {{2.0, 50}, {0.5, 200}, {1.15, 86}, {0.65, 153}, {1000.0, 1}};
  for (const auto& c : cases) {
    const Clip out = resample(clip, c.rate);
    ASSERT_EQ(out.frames(), c.frames) << c.rate;
    EXPECT_FLOAT_EQ(out.left.front(), 0.0f) << c.rate;
    // A single output frame can hold only the first sample, so there is no separate end to check.
    if (c.frames > 1) {
      EXPECT_FLOAT_EQ(out.left.back(), 99.0f) << c.rate;
    }
  }
  // Keeping both ends means 200 output frames span source positions 0 to 99 in 199 steps. Frame 3
  // therefore reads position 3 * 99 / 199, about 1.49, between two samples.
  EXPECT_NEAR(resample(clip, 0.5).left[3], 3.0 * 99.0 / 199.0, 1e-4);
}

TEST(WavTest, WritesAPlayableHeaderAndSamples) {
  Clip clip = Clip::silence(3, true);
  // The values include both full-scale ends and one beyond them: -2.0 must be clipped to -32767
  // instead of wrapping round to another value.
  clip.left = {0.0f, 1.0f, -2.0f};
  clip.right = {0.5f, -1.0f, 0.25f};
  const std::string path = ::testing::TempDir() + "soundgen_test.wav";
  ASSERT_TRUE(write_wav(path, clip));
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  // A 44-byte header is followed by 3 frames * 2 channels * 2 bytes = 12 bytes of samples.
  ASSERT_EQ(bytes.size(), 44u + 12u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  auto u16 = [&](std::size_t at) {
    // The bytes go through unsigned char first; where char is signed, a byte of 0x80 or more would
    // otherwise widen to a negative number and spoil the upper bits. The low byte comes first.
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
  };
  EXPECT_EQ(u16(22), 2u);                       // channels
  EXPECT_EQ(u16(24) | u16(26) << 16, 44100u);  // rate
  EXPECT_EQ(u16(34), 16u);                      // bits
  EXPECT_EQ(u16(40), 12u);                      // data bytes
  // Samples are interleaved left, right, frame by frame, and scaled by 32767 with rounding: 0.5
  // gives 16383.5 and so 16384, and 0.25 gives 8191.75 and so 8192.
  const std::vector<std::int16_t> expected = {0, 16384, 32767, -32767, -32767, 8192};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(static_cast<std::int16_t>(u16(44 + 2 * i)), expected[i]) << i;
  }
}

// The first frame of an MP3 as lame writes it: frame header, side information, the Info
// header with all four optional fields, and the LAME extension with its delay, padding
// and CRC.
std::vector<std::uint8_t> lame_first_frame(unsigned delay, unsigned padding) {
  std::vector<std::uint8_t> f(417, 0);
  f[0] = 0xFF;
  f[1] = 0xFB;
  f[2] = 0x90;
  f[3] = 0x64;
  const std::size_t info = 4 + 32;
  std::memcpy(&f[info], "Info", 4);
  // The flags are a big-endian 32-bit word after the "Info" mark, so the four lowest bits, one for
  // each optional field, sit in its last byte.
  f[info + 7] = 0x0F;
  // The extension starts after the mark and flags (8 bytes) and the four optional fields (4 + 4 +
  // 100 + 4), at 36 + 8 + 112 = 156.
  const std::size_t lame = info + 8 + 4 + 4 + 100 + 4;
  std::memcpy(&f[lame], "LAME3.100", 9);
  // Delay and padding are 12 bits each, packed into three bytes: 576 (0x240) and 1080 (0x438)
  // become 24 04 38. Both arguments must be below 4096, or the padding's upper bits would run into
  // the delay's.
  f[lame + 21] = static_cast<std::uint8_t>(delay >> 4);
  f[lame + 22] = static_cast<std::uint8_t>((delay & 0x0F) << 4 | padding >> 8);
  f[lame + 23] = static_cast<std::uint8_t>(padding & 0xFF);
  // The CRC covers everything from the start of the frame up to its own two bytes, so it is
  // computed after all other fields are set. It is stored high byte first.
  const std::uint16_t crc = lame_crc16(f.data(), lame + 34);
  f[lame + 34] = static_cast<std::uint8_t>(crc >> 8);
  f[lame + 35] = static_cast<std::uint8_t>(crc & 0xFF);
  return f;
}

TEST(LameTagTest, CrcMatchesTheStandardCheckValue) {
  // CRC-16/ARC of "123456789".
  const std::string check = "123456789";
  EXPECT_EQ(lame_crc16(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0xBB3D);
}

TEST(LameTagTest, ExtendsDelayAndPaddingAndKeepsTheTagValid) {
  std::vector<std::uint8_t> mp3 = lame_first_frame(576, 1080);
  std::string error;
  GaplessTrim trim{};
  ASSERT_TRUE(read_gapless_trim(mp3, trim, error)) << error;
  EXPECT_EQ(trim.delay, 576u);
  EXPECT_EQ(trim.padding, 1080u);
  // The two amounts are added to what the tag already holds: 576 + 2304 = 2880 and 1080 + 2304 =
  // 3384, both still within 12 bits.
  ASSERT_TRUE(extend_gapless_trim(mp3, 2304, 2304, error)) << error;
  // Read back through the CRC check: the rewritten tag is valid.
  ASSERT_TRUE(read_gapless_trim(mp3, trim, error)) << error;
  EXPECT_EQ(trim.delay, 2880u);
  EXPECT_EQ(trim.padding, 3384u);
}

TEST(LameTagTest, RefusesWhatItCannotEditAndLeavesTheBytesAlone) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    // Frames to add to the delay. The 4000 of the first case makes 576 + 4000 = 4576, more than
    // the 4095 a 12-bit field can hold; the other cases use a small amount so that only their
    // bytes can cause the refusal.
    unsigned lead;
  };
  std::vector<std::uint8_t> bad_crc = lame_first_frame(576, 1080);
  bad_crc[10] ^= 0x01;  // a byte of the side information, which the CRC covers
  std::vector<std::uint8_t> no_lame = lame_first_frame(576, 1080);
  no_lame[156] = 'X';
  const Case cases[] = {
      {"overflowing delay", lame_first_frame(576, 1080), 4000},
      {"wrong CRC", bad_crc, 100},
      {"no LAME extension", no_lame, 100},
      {"not an MP3", std::vector<std::uint8_t>(400, 0x41), 100},
      {"empty", {}, 100},
  };
  for (const Case& c : cases) {
    // The call edits its argument in place, so it gets a copy; comparing that with the case
    // afterwards shows that a refusal leaves no half-made edit behind.
    std::vector<std::uint8_t> bytes = c.bytes;
    std::string error;
    EXPECT_FALSE(extend_gapless_trim(bytes, c.lead, 0, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_EQ(bytes, c.bytes) << c.what;
  }
}

TEST(ResonatorTest, RingsAtItsFrequencyAndDecaysByEInItsDecayTime) {
  Resonator mode(1000.0, 0.05, 1.0);
  std::vector<double> out(frames_of(0.2));
  // A single unit impulse starts the mode and silence follows, so the output is its free ringing.
  // Samples must be fed in order, since each depends on the state left by the one before.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = mode.process(i == 0 ? 1.0 : 0.0);
  int crossings = 0;
  for (std::size_t i = 1; i < frames_of(0.1); ++i) crossings += (out[i - 1] < 0.0) != (out[i] < 0.0);
  EXPECT_NEAR(crossings, 200, 2);  // 1000 Hz for 0.1 s: 200 crossings
  const auto envelope = [&](double t) {
    double a = 0.0;
    // The window of 2 ms holds two full cycles at 1000 Hz, so it catches a crest whatever the
    // phase at time t.
    for (std::size_t i = frames_of(t); i < frames_of(t + 0.002); ++i) a = std::max(a, std::fabs(out[i]));
    return a;
  };
  EXPECT_NEAR(envelope(0.0), 1.0, 0.02);
  EXPECT_NEAR(envelope(0.05) / envelope(0.0), std::exp(-1.0), 0.02);
}

TEST(BandTest, SpeechBandPassesSpeechAndStopsRumbleAndHiss) {
  // Returns the band's gain in dB: the filtered RMS is set against sqrt(0.5), the RMS of a sine of
  // amplitude 1.
  const auto sine_db_through_band = [](double hz) {
    Clip clip = Clip::silence(frames_of(0.5), false);
    for (std::size_t i = 0; i < clip.frames(); ++i) {
      clip.left[i] = clip.right[i] = static_cast<float>(std::sin(2.0 * PI * hz * static_cast<double>(i) / SAMPLE_RATE));
    }
    const Clip band = band_limited(clip, SPEECH_LOW_HZ, SPEECH_HIGH_HZ);
    // The second half, once the filters have settled.
    return to_db(span_rms(band, frames_of(0.25), frames_of(0.25))) - to_db(std::sqrt(0.5));
  };
  // The band edges are the points where the filter is 3 dB down, hence -3.5 to -2.5 there. For the
  // stopped tones only the upper bound matters; -200 just leaves the lower side open.
  const struct {
    double hz;
    double lo_db;
    double hi_db;
  } cases[] = {{1000.0, -0.5, 0.5}, {SPEECH_LOW_HZ, -3.5, -2.5}, {SPEECH_HIGH_HZ, -3.5, -2.5},
               {60.0, -200.0, -40.0}, {12000.0, -200.0, -30.0}};
  for (const auto& c : cases) {
    const double db = sine_db_through_band(c.hz);
    EXPECT_GE(db, c.lo_db) << c.hz;
    EXPECT_LE(db, c.hi_db) << c.hz;
  }
}

// A stereo loop of steady hiss above 6 kHz, with or without a click at its wrap.
Clip hiss_loop(bool burst_at_wrap) {
  // The fixed seed and the order of draws give both variants the same bed: the burst takes its
  // random numbers only after the whole bed has been drawn.
  Rng rng(5);
  Clip loop = Clip::silence(frames_of(3.0), true);
  for (std::size_t i = 0; i < loop.frames(); ++i) {
    loop.left[i] = static_cast<float>(0.01 * rng.noise());
    loop.right[i] = static_cast<float>(0.01 * rng.noise());
  }
  if (burst_at_wrap) {
    // The burst covers 200 frames on each side of the wrap, about 4.5 ms each, on the left channel
    // only, at 20 times the bed's amplitude.
    for (std::size_t i = 0; i < 200; ++i) {
      loop.left[i] += static_cast<float>(0.2 * rng.noise());
      loop.left[loop.frames() - 1 - i] += static_cast<float>(0.2 * rng.noise());
    }
  }
  return loop;
}

TEST(WrapTest, FindsABurstAtTheWrapAndNoneInSteadySound) {
  EXPECT_LE(wrap_excess_db(hiss_loop(false)), 1.0);
  EXPECT_GE(wrap_excess_db(hiss_loop(true)), 10.0);
}

TEST(RecessionTest, MeasuresHowFarASoundHasFadedAtAMoment) {
  // Noise fading by 20 dB a second: 0.5 s in it is about 10 dB under its start; played
  // at rate 0.5 the same moment of the clip comes at 1 s, so 0.5 s in it is 5 dB under.
  Rng rng(9);
  Clip fading = Clip::silence(frames_of(1.5), false);
  for (std::size_t i = 0; i < fading.frames(); ++i) {
    const double t = static_cast<double>(i) / SAMPLE_RATE;
    fading.left[i] = fading.right[i] = static_cast<float>(from_db(-20.0 * t) * rng.noise());
  }
  EXPECT_NEAR(recession_db(fading, 1.0, 0.5), 10.0, 1.0);
  // At half speed, 0.5 s of playing covers 0.25 s of the clip, and 0.25 * 20 dB = 5 dB.
  EXPECT_NEAR(recession_db(fading, 0.5, 0.5), 5.0, 1.0);
}

TEST(BurstinessTest, TellsDropsOverABedFromSteadyHiss) {
  Rng rng(11);
  Clip hiss = Clip::silence(frames_of(2.0), false);
  for (std::size_t i = 0; i < hiss.frames(); ++i) hiss.left[i] = hiss.right[i] = static_cast<float>(0.1 * rng.noise());
  Clip drops = hiss;
  // The bed drops to a tenth, so multiplying by 10 inside a drop brings the original hiss level
  // back, 20 dB over the bed.
  drops.scale(0.1);
  // Twenty 5 ms drops, each 20 dB over the bed.
  for (std::size_t d = 0; d < 20; ++d) {
    for (std::size_t i = 0; i < frames_of(0.005); ++i) {
      // Drops start every 100 ms from 12.5 ms on; the last runs from 1.9125 s to 1.9175 s, inside
      // the 2 s clip.
      const std::size_t at = d * frames_of(0.1) + frames_of(0.0125) + i;
      drops.left[at] = drops.right[at] = static_cast<float>(drops.left[at] * 10.0);
    }
  }
  EXPECT_LE(burstiness_db(hiss, 0.005), 2.0);
  EXPECT_GE(burstiness_db(drops, 0.005), 15.0);
}

TEST(MixTest, LoopsRepeatToTheLongestAtTheirLevels) {
  Clip a = Clip::silence(4, true);
  Clip b = Clip::silence(2, true);
  a.left = a.right = {1.0f, 0.0f, 0.0f, 0.0f};
  b.left = b.right = {0.0f, 1.0f};
  // The loops are passed by pointer with their gains, so a and b must outlive the call. The
  // two-frame b plays twice under the four-frame a, which puts its pulse at frames 1 and 3.
  const Clip mix = mix_loops({{&a, 0.5}, {&b, 0.25}});
  ASSERT_EQ(mix.frames(), 4u);
  EXPECT_FLOAT_EQ(mix.left[0], 0.5f);
  EXPECT_FLOAT_EQ(mix.left[1], 0.25f);
  EXPECT_FLOAT_EQ(mix.left[2], 0.0f);
  EXPECT_FLOAT_EQ(mix.left[3], 0.25f);
  EXPECT_EQ(repeated(b, 3).frames(), 6u);
  EXPECT_EQ(peak_frame(mix), 0u);
}

TEST(ManifestTest, ReadsEntriesAndRejectsBrokenLines) {
  const std::string path = ::testing::TempDir() + "soundgen_manifest.tsv";
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before read_manifest opens it. Each later write truncates the file and starts afresh.
  std::ofstream(path) << "# name\tframes\tchannels\nswing_putt\t14994\t1\nmenu_music\t1881600\t2\n";
  const auto entries = read_manifest(path);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[1].name, "menu_music");
  EXPECT_EQ((*entries)[1].frames, 1881600u);
  EXPECT_EQ((*entries)[0].channels, 1);
  std::ofstream(path) << "# name\tframes\tchannels\tcontext\nwind_ambience\t1058400\t2\t2304\n";
  const auto with_context = read_manifest(path);
  ASSERT_TRUE(with_context.has_value());
  EXPECT_EQ((*with_context)[0].context, 2304u);
  // The first manifest has no context column, and its entries, still held here, must read as 0
  // there.
  EXPECT_EQ((*entries)[1].context, 0u);
  std::ofstream(path) << "wind_ambience\t1058400\t2\tsome\n";
  EXPECT_FALSE(read_manifest(path).has_value());
  std::ofstream(path) << "swing_putt\tmany\t1\n";
  EXPECT_FALSE(read_manifest(path).has_value());
  std::remove(path.c_str());
  // With the file removed, a manifest that cannot be opened gives no value, just like a malformed
  // one.
  EXPECT_FALSE(read_manifest(path).has_value());
}

}  // namespace
}  // namespace brivelo::soundgen

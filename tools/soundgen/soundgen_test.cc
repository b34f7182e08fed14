// The generator's own deterministic pieces: the random source, seamless loops, the level
// setting and the WAV writer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "soundgen/analysis.h"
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
    const double x = a.uniform();
    ASSERT_EQ(x, b.uniform());
    ASSERT_GE(x, 0.0);
    ASSERT_LT(x, 1.0);
    if (x != c.uniform()) ++differing;
  }
  EXPECT_GT(differing, 990);
}

TEST(RenderTest, SameRecipeGivesIdenticalSamples) {
  for (const SoundRecipe& recipe : sound_recipes()) {
    if (recipe.kind == SoundKind::loop) continue;  // long; their pieces are covered below
    EXPECT_EQ(to_pcm16(render_sound(recipe)), to_pcm16(render_sound(recipe))) << recipe.name;
  }
}

TEST(RenderTest, OneShotsReachTheirLevelUnderTheCeiling) {
  for (const SoundRecipe& recipe : sound_recipes()) {
    if (recipe.kind == SoundKind::loop) continue;
    const Clip clip = render_sound(recipe);
    EXPECT_LE(peak(clip), from_db(recipe.ceiling_dbfs) * 1.0001) << recipe.name;
    EXPECT_NEAR(loudest_window_lufs(clip, 0.1), recipe.level_db, 0.5) << recipe.name;
  }
}

// A loop rendered with a short period must still flow from its last frame to its first.
TEST(LoudnessTest, WeighsBrightSoundsAboveDeepOnesAtTheSameLevel) {
  const auto sine = [](double hz) {
    Clip clip = Clip::silence(frames_of(0.5), false);
    for (std::size_t i = 0; i < clip.frames(); ++i) {
      clip.left[i] = clip.right[i] = static_cast<float>(0.5 * std::sin(2.0 * PI * hz * static_cast<double>(i) / SAMPLE_RATE));
    }
    return clip;
  };
  // A full-scale 1 kHz sine on both sides reads about +0.1 LUFS (-3 dB per side, +3 dB for two).
  EXPECT_NEAR(loudest_window_lufs(sine(1000.0), 0.1), -6.02 + 0.1, 0.3);
  EXPECT_GT(loudest_window_lufs(sine(4000.0), 0.1), loudest_window_lufs(sine(1000.0), 0.1) + 3.0);
  EXPECT_LT(loudest_window_lufs(sine(30.0), 0.1), loudest_window_lufs(sine(1000.0), 0.1) - 3.0);
}

TEST(LoopTest, AmbienceLoopsAreSeamlessAndExactlyOnePeriod) {
  struct Case {
    const char* name;
    Clip (*render)(double);
  };
  for (const Case& c : {Case{"wind", render_wind}, Case{"birds", render_birds}, Case{"rain", render_rain}}) {
    const Clip clip = c.render(2.0);
    ASSERT_EQ(clip.frames(), frames_of(2.0)) << c.name;
    const SeamReport seam = seam_report(clip);
    EXPECT_LE(seam.jump, seam.typical) << c.name;
    EXPECT_GT(seam.head_rms, 0.0) << c.name;
    EXPECT_GT(seam.tail_rms, 0.0) << c.name;
  }
}

TEST(LoopTest, PeriodicFilteringCarriesStateAcrossTheSeam) {
  // A sharp low-pass of a periodic square wave: filtered once from rest, the start would
  // rise from 0; run over two periods, the first frame continues the last.
  std::vector<float> square(4410);
  for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / 441) % 2 == 0 ? 1.0f : -1.0f;
  OnePoleLow low;
  const std::vector<float> out = run_periodic(square, [&](std::size_t, double x) { return low.process(x, 50.0); });
  double largest_step = 0.0;
  for (std::size_t i = 1; i < out.size(); ++i) largest_step = std::max(largest_step, double(std::fabs(out[i] - out[i - 1])));
  EXPECT_LE(std::fabs(out.front() - out.back()), largest_step);
  EXPECT_GT(std::fabs(out.front()), 0.1);
}

TEST(LoopTest, WrappedEventsContinueAtTheStart) {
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
  EXPECT_NEAR(curve.at(999), curve.at(0), 0.05);
}

TEST(LimiterTest, KeepsPeaksUnderTheCeilingAndLeavesQuietPartsAlone) {
  Clip clip = Clip::silence(44100, false);
  for (std::size_t i = 0; i < clip.frames(); ++i) {
    const float s = static_cast<float>(0.1 * std::sin(0.05 * static_cast<double>(i)));
    clip.left[i] = clip.right[i] = s;
  }
  clip.left[20000] = clip.right[20000] = 1.5f;
  limit_peaks(clip, 0.8);
  EXPECT_LE(peak(clip), 0.8 + 1e-6);
  EXPECT_NEAR(clip.left[100], 0.1 * std::sin(5.0), 1e-6);
  EXPECT_NEAR(clip.left[40000], 0.1 * std::sin(0.05 * 40000.0), 1e-6);
}

TEST(ResampleTest, MatchesTheEngineLengthsAndKeepsTheEnds) {
  Clip clip = Clip::silence(100, false);
  for (std::size_t i = 0; i < 100; ++i) clip.left[i] = clip.right[i] = static_cast<float>(i);
  const struct {
    double rate;
    std::size_t frames;
  } cases[] = {{2.0, 50}, {0.5, 200}, {1.15, 86}, {0.65, 153}, {1000.0, 1}};
  for (const auto& c : cases) {
    const Clip out = resample(clip, c.rate);
    ASSERT_EQ(out.frames(), c.frames) << c.rate;
    EXPECT_FLOAT_EQ(out.left.front(), 0.0f) << c.rate;
    if (c.frames > 1) {
      EXPECT_FLOAT_EQ(out.left.back(), 99.0f) << c.rate;
    }
  }
  EXPECT_NEAR(resample(clip, 0.5).left[3], 3.0 * 99.0 / 199.0, 1e-4);
}

TEST(WavTest, WritesAPlayableHeaderAndSamples) {
  Clip clip = Clip::silence(3, true);
  clip.left = {0.0f, 1.0f, -2.0f};
  clip.right = {0.5f, -1.0f, 0.25f};
  const std::string path = ::testing::TempDir() + "soundgen_test.wav";
  ASSERT_TRUE(write_wav(path, clip));
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  ASSERT_EQ(bytes.size(), 44u + 12u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  auto u16 = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
  };
  EXPECT_EQ(u16(22), 2u);                       // channels
  EXPECT_EQ(u16(24) | u16(26) << 16, 44100u);  // rate
  EXPECT_EQ(u16(34), 16u);                      // bits
  EXPECT_EQ(u16(40), 12u);                      // data bytes
  const std::vector<std::int16_t> expected = {0, 16384, 32767, -32767, -32767, 8192};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(static_cast<std::int16_t>(u16(44 + 2 * i)), expected[i]) << i;
  }
}

TEST(ManifestTest, ReadsEntriesAndRejectsBrokenLines) {
  const std::string path = ::testing::TempDir() + "soundgen_manifest.tsv";
  std::ofstream(path) << "# name\tframes\tchannels\nswing_putt\t14994\t1\nmenu_music\t1881600\t2\n";
  const auto entries = read_manifest(path);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[1].name, "menu_music");
  EXPECT_EQ((*entries)[1].frames, 1881600u);
  EXPECT_EQ((*entries)[0].channels, 1);
  std::ofstream(path) << "swing_putt\tmany\t1\n";
  EXPECT_FALSE(read_manifest(path).has_value());
  std::remove(path.c_str());
  EXPECT_FALSE(read_manifest(path).has_value());
}

}  // namespace
}  // namespace brivelo::soundgen

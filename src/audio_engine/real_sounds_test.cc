// The game's own recorded sounds, when they have been generated into sounds/ of the source
// tree: every one decodes into the bank, holds audio, and plays. Skipped when they are absent.
#include <SDL2/SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "audio_engine/audio_engine.h"
#include "audio_engine/testing/sound_fixtures.h"

namespace brivelo {
namespace {

std::filesystem::path game_sounds() { return std::filesystem::path(BRIVELO_SOURCE_DIR) / "sounds"; }

bool all_present() {
  return std::ranges::all_of(SOUND_FILES, [](const SoundFile& row) {
    return std::filesystem::exists(game_sounds() / row.file);
  });
}

// Frame counts of the generated sources, from the generator's manifest (name, frames, channels).
std::map<std::string, std::size_t> manifest_frames() {
  std::map<std::string, std::size_t> frames;
  std::ifstream in(game_sounds() / "manifest.tsv");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    std::size_t count = 0;
    if (fields >> name >> count) frames[name] = count;
  }
  return frames;
}

// The sound as the mixer's own loader decodes it, as a float clip (the bank as it once was).
StereoClip mixer_float_clip(const SoundFile& row) {
  Mix_Chunk* chunk = Mix_LoadWAV((game_sounds() / row.file).c_str());
  EXPECT_NE(chunk, nullptr) << row.file << ": " << Mix_GetError();
  if (chunk == nullptr) return {};
  StereoClip clip = to_stereo_float(
      {reinterpret_cast<const std::int16_t*>(chunk->abuf), chunk->alen / sizeof(std::int16_t)}, 2);
  Mix_FreeChunk(chunk);
  return clip;
}

TEST(RealSounds, EveryGameSoundDecodesAndPlays) {
  if (!all_present()) GTEST_SKIP() << "no generated sounds in " << game_sounds();
  testing::TempDir dir;
  testing::use_disk_driver(dir.path() / "mixed.raw");
  AudioEngine engine(game_sounds());
  ASSERT_EQ(engine.buffers().size(), SOUND_FILES.size());
  const std::map<std::string, std::size_t> expected_frames = manifest_frames();
  for (const auto& [name, clip] : engine.buffers()) {
    ASSERT_GT(clip.frame_count(), 0u) << name;
    // The MP3 encoder's delay and padding are trimmed: loops stay seamless.
    if (expected_frames.contains(name)) {
      EXPECT_EQ(clip.frame_count(), expected_frames.at(name)) << name;
    }
    const auto loudest = std::ranges::max(clip.samples, {}, [](std::int16_t v) { return std::abs(v); });
    EXPECT_GT(std::abs(loudest), 0.01 * 32768) << name << " is silent";
    engine.play_one_shot(name, 0.0, 0.1, 1.15);
  }
  EXPECT_GE(engine.last_channel(), 0);
  engine.start_menu_music();
  engine.start_ambience(true);
}

// The bank is decoded several files at once, the stereo loops without the mixer's loader: every
// clip must still be exactly what the mixer's own loader makes of the file.
TEST(RealSounds, TheBankHoldsExactlyWhatTheMixerDecodes) {
  if (!all_present()) GTEST_SKIP() << "no generated sounds in " << game_sounds();
  testing::TempDir dir;
  testing::use_disk_driver(dir.path() / "mixed.raw");
  AudioEngine engine(game_sounds());
  for (const SoundFile& row : SOUND_FILES) {
    const StereoClip expected = mixer_float_clip(row);
    ASSERT_GT(expected.frame_count(), 0u) << row.name;
    EXPECT_EQ(to_stereo_float(engine.buffers().at(std::string(row.name))).samples, expected.samples)
        << row.name;
  }
}

// The bank keeps 16-bit samples (a mono sound as one column) where it kept floats: every sound
// the game plays must still come out the same, sample by sample, at every pan, gain and rate
// the game gives it (one-shots: the shot's pan anywhere, flights 0.9 to 1.1, bounces 0.65 to
// 1.15, the lessons' rates; loops as recorded).
TEST(RealSounds, EverySoundRendersFromThe16BitBankExactlyAsFromTheFloatBank) {
  if (!all_present()) GTEST_SKIP() << "no generated sounds in " << game_sounds();
  testing::TempDir dir;
  testing::use_disk_driver(dir.path() / "mixed.raw");
  AudioEngine engine(game_sounds());
  const double pans[] = {-1.0, -0.6, -0.25, 0.0, 0.3, 0.75, 1.0};
  const double gains[] = {0.7, 0.8, 0.9, 1.0};
  const double rates[] = {0.65, 0.85, 0.9, 0.95, 1.0, 1.05, 1.1, 1.15};
  const std::set<std::string> loops{"wind_ambience", "birds_ambience", "rain_ambience",
                                    "menu_music"};
  std::size_t mono = 0;
  for (const SoundFile& row : SOUND_FILES) {
    const std::string name(row.name);
    const StereoClip float_bank = mixer_float_clip(row);
    ASSERT_GT(float_bank.frame_count(), 0u) << name;
    const BankClip& bank = engine.buffers().at(name);
    mono += bank.channels == 1 ? 1 : 0;
    if (loops.contains(name)) {
      std::vector<std::int16_t> loop(2 * bank.frame_count());
      render_loop(bank, loop.data());
      EXPECT_EQ(loop, to_pcm16(float_bank)) << name;
      continue;
    }
    for (const double pan : pans) {
      for (const double gain : gains) {
        for (const double rate : rates) {
          const PanGains gains_now = pan_gains(pan, gain);
          std::vector<std::int16_t> from_floats(one_shot_sample_count(float_bank, rate));
          render_one_shot(float_bank, rate, gains_now, from_floats.data());
          std::vector<std::int16_t> from_bank(one_shot_sample_count(bank, rate));
          render_one_shot(bank, rate, gains_now, from_bank.data());
          ASSERT_EQ(from_bank, from_floats) << name << " pan " << pan << " gain " << gain
                                            << " rate " << rate;
        }
      }
    }
  }
  EXPECT_EQ(mono, 9u);  // the swings, the flight, the bounce and the splash are mono files
}

}  // namespace
}  // namespace brivelo

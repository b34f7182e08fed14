// The game's own recorded sounds, when they have been generated into sounds/ of the source
// tree: every one decodes into the bank, holds audio, and plays. Skipped when they are absent.
#include <SDL2/SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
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
    const auto loudest = std::ranges::max(clip.samples, {}, [](float v) { return std::abs(v); });
    EXPECT_GT(std::abs(loudest), 0.01f) << name << " is silent";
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
    Mix_Chunk* chunk = Mix_LoadWAV((game_sounds() / row.file).c_str());
    ASSERT_NE(chunk, nullptr) << row.file << ": " << Mix_GetError();
    const StereoClip expected = to_stereo_float(
        {reinterpret_cast<const std::int16_t*>(chunk->abuf), chunk->alen / sizeof(std::int16_t)},
        2);
    Mix_FreeChunk(chunk);
    EXPECT_EQ(engine.buffers().at(std::string(row.name)).samples, expected.samples) << row.name;
  }
}

}  // namespace
}  // namespace brivelo

// The audio engine under faults its own tests leave out: a sound file that is empty (zero
// bytes) or a folder, and every one of the 24 mixing channels kept busy for a long time, on
// SDL's disk driver (no sound card).
#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "audio_engine/audio_engine.h"
#include "audio_engine/testing/sound_fixtures.h"

namespace brivelo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class AudioFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_fixture_sounds(_dir.path());
    testing::use_disk_driver(_dir.path() / "mixed.raw");
  }
  fs::path sounds() const { return _dir.path(); }

  // The message of the SoundFileError the engine stops with; SDL audio must be down again.
  std::string sound_file_error() {
    std::string message;
    try {
      AudioEngine engine(sounds());
      ADD_FAILURE() << "the engine started";
    } catch (const SoundFileError& e) {
      message = e.what();
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    return message;
  }

 private:
  testing::TempDir _dir;
};

TEST_F(AudioFaultsTest, AnEmptySoundFileStopsTheEngineNamingIt) {
  std::ofstream(sounds() / "birds_ambience.mp3", std::ios::trunc).close();
  ASSERT_EQ(fs::file_size(sounds() / "birds_ambience.mp3"), 0u);
  EXPECT_NE(sound_file_error().find("birds_ambience.mp3"), std::string::npos);
}

TEST_F(AudioFaultsTest, AFolderInPlaceOfASoundStopsTheEngineNamingIt) {
  fs::remove(sounds() / "ball_bounce.mp3");
  fs::create_directory(sounds() / "ball_bounce.mp3");
  EXPECT_NE(sound_file_error().find("ball_bounce.mp3"), std::string::npos);
}

TEST_F(AudioFaultsTest, AllChannelsBusyForALongTimeKeepPlayingAndLeakNothing) {
  AudioEngine engine(sounds());
  engine.start_ambience(true);
  engine.start_menu_music();
  // The flight lasts six seconds: a new one every call keeps all 24 channels busy throughout.
  constexpr int CALLS = 1500;
  constexpr int CHANNELS = AudioEngine::CHANNEL_COUNT;
  std::set<int> used;
  int all_busy = 0;  // calls after which every channel was playing
  const std::uint64_t frames_at_start = engine.output_frames();
  for (int i = 0; i < CALLS; ++i) {
    engine.play_one_shot("ball_flight", -1.0 + (i % 9) * 0.25, 0.3, 0.8 + (i % 5) * 0.1);
    ASSERT_GE(engine.last_channel(), 0) << "call " << i << " found no channel";
    ASSERT_LT(engine.last_channel(), CHANNELS);
    used.insert(engine.last_channel());
    if (i % 3 == 0) engine.play_tone(ToneParams{620.0, std::nullopt, 0.05, "square", 0.0, 0.16});
    ASSERT_LE(engine.live_chunk_count(), static_cast<std::size_t>(CHANNELS)) << "call " << i;
    ASSERT_LE(Mix_Playing(-1), CHANNELS);
    if (Mix_Playing(-1) == CHANNELS) ++all_busy;
    if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(used.size(), static_cast<std::size_t>(CHANNELS)) << "every channel took its turn";
  // Short tones end and free a channel now and then; the flights keep the rest busy.
  EXPECT_GT(all_busy, CALLS / 2);
  // The device went on mixing all along (the disk driver runs faster than real time).
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (engine.output_frames() < frames_at_start + 10 * AudioEngine::BUFFER_FRAMES) {
    ASSERT_LT(Clock::now(), deadline) << "the mixer stopped";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Once everything is stopped and has finished, no chunk is left.
  engine.stop_ambience();
  engine.stop_menu_music();
  Mix_HaltChannel(-1);
  while (Mix_Playing(-1) > 0) {
    ASSERT_LT(Clock::now(), deadline) << Mix_Playing(-1) << " channels still play";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(engine.live_chunk_count(), 0u);
  // And the engine still plays afterwards.
  engine.play_one_shot("swing_putt");
  EXPECT_EQ(engine.last_channel(), 0);
}

}  // namespace
}  // namespace brivelo

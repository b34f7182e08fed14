// The bank decoded in the background while the game starts: a loop or a one-shot asked for
// before its sound is decoded is heard as soon as the sound is in (never skipped), with its
// pan, gain and level; a sound that fails to decode plays nothing and says why. Decoding is
// held up by the test, so that the asking surely comes first; heard through the disk driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "audio_engine/audio_engine.h"
#include "audio_engine/bank_decoder.h"
#include "audio_engine/testing/sound_fixtures.h"

namespace brivelo {
namespace {

using namespace std::chrono_literals;
using testing::FixtureSounds;
using Clock = std::chrono::steady_clock;
constexpr auto PATIENCE = std::chrono::seconds(60);  // a loaded machine is slow, never stuck

// Decodes as the game does, but holds the files named until release().
class HeldDecoder {
 public:
  explicit HeldDecoder(std::set<std::string> held) : _held(std::move(held)) {}
  BankClip operator()(const std::filesystem::path& file) {
    if (_held.contains(file.filename().string())) {
      std::unique_lock lock(_mutex);
      _released.wait(lock, [this] { return _open; });
    }
    return decode_sound_file(file);
  }
  void release() {
    {
      std::lock_guard lock(_mutex);
      _open = true;
    }
    _released.notify_all();
  }

 private:
  const std::set<std::string> _held;
  std::mutex _mutex;
  std::condition_variable _released;
  bool _open = false;
};

// Calls check_output, as the window does, until `done` holds.
template <typename Done>
void check_until(AudioEngine& engine, Done done, const char* what) {
  const auto deadline = Clock::now() + PATIENCE;
  while (!done()) {
    ASSERT_LT(Clock::now(), deadline) << what;
    engine.check_output(Clock::now());
    std::this_thread::sleep_for(2ms);
  }
}

// How many sounds the menu can play: all but those decoded once it is left.
std::size_t menus_sounds() {
  return static_cast<std::size_t>(std::ranges::count_if(
      SOUND_FILES, [](const SoundFile& row) { return !row.after_menu; }));
}

class BankInBackgroundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_fixture_sounds(_dir.path());
    testing::use_disk_driver(output());
  }
  std::filesystem::path output() const { return _dir.path() / "mixed.raw"; }
  testing::TempDir _dir;
};

TEST_F(BankInBackgroundTest, WhatIsAskedForBeforeItsSoundIsDecodedIsHeardWhenItIs) {
  using F = FixtureSounds;
  HeldDecoder decoder({"menu_music.mp3", "swing_driver.mp3"});
  auto engine = std::make_unique<AudioEngine>(
      _dir.path(), AudioEngine::DeviceStart::in_background,
      [&decoder](const std::filesystem::path& file) { return decoder(file); });
  check_until(*engine, [&] { return engine->output_open(); }, "the device never opened");
  check_until(*engine, [&] { return engine->buffers().size() == menus_sounds() - 2; },
              "the sounds not held up were never decoded");
  EXPECT_FALSE(engine->bank_ready());
  engine->watch_for_sound();
  engine->start_menu_music();
  engine->play_one_shot("swing_driver", -1.0, 1.0, 1.0);  // hard left
  EXPECT_TRUE(engine->menu_music_playing());
  EXPECT_EQ(engine->live_chunk_count(), 0u);  // nothing to play yet
  // Ten buffers go by in silence: the sounds wait, nothing else is played in their place.
  const std::uint64_t asked_at = engine->output_frames();
  check_until(*engine, [&] { return engine->output_frames() > asked_at + 10 * 512; },
              "the device stopped");
  EXPECT_FALSE(engine->first_sound_frame());

  const std::uint64_t released_at = engine->output_frames();
  decoder.release();
  check_until(*engine, [&] { return engine->buffers().size() == menus_sounds(); },
              "the held sounds never came in");
  EXPECT_FALSE(engine->bank_ready());  // the round's sounds still wait for the menu to be left
  EXPECT_TRUE(engine->bank_error().empty());
  EXPECT_FALSE(engine->bank_failure());
  EXPECT_EQ(engine->live_chunk_count(), 2u);  // the music and the swing, playing
  check_until(*engine, [&] { return engine->first_sound_frame().has_value(); }, "never heard");
  EXPECT_GE(*engine->first_sound_frame(), released_at);
  const std::uint64_t heard_at = *engine->first_sound_frame();
  check_until(*engine, [&] { return engine->output_frames() > heard_at + 3 * F::SHORT_FRAMES; },
              "the device stopped");
  engine.reset();

  // The swing hard left at full level (0.5 of full scale) over the music, which plays on both
  // sides at its level (0.5 * 0.25 of full scale).
  const std::vector<std::int16_t> out = testing::read_output(output());
  const auto first = std::find_if(out.begin(), out.end(), [](std::int16_t s) { return s != 0; });
  ASSERT_NE(first, out.end());
  const std::size_t start = static_cast<std::size_t>(first - out.begin()) / 2;
  const int music_peak = static_cast<int>(F::LOOP_AMPLITUDE * 0.25 * 32767) + 64;
  std::size_t swing_frames = 0;
  int right_peak = 0;
  for (std::size_t f = start; f < start + 3 * F::SHORT_FRAMES && 2 * f + 1 < out.size(); ++f) {
    const int left = out[2 * f];
    const int right = out[2 * f + 1];
    right_peak = std::max(right_peak, std::abs(right));
    if (std::abs(left - right - 16383) <= music_peak) ++swing_frames;
  }
  EXPECT_GE(swing_frames, static_cast<std::size_t>(F::SHORT_FRAMES));
  EXPECT_LE(right_peak, music_peak);               // nothing of the swing on the right
  EXPECT_GE(right_peak, music_peak - 64 - 200);    // and the music there
}

TEST_F(BankInBackgroundTest, ASoundThatCannotBeDecodedPlaysNothingAndSaysWhy) {
  auto engine = std::make_unique<AudioEngine>(
      _dir.path(), AudioEngine::DeviceStart::in_background,
      [](const std::filesystem::path& file) -> BankClip {
        if (file.filename() == "water_splash.mp3") {
          throw SoundFileError("cannot decode sound file " + file.string() + ": broken");
        }
        return decode_sound_file(file);
      });
  engine->stop_menu_music();  // the menu left: the round's sounds are decoded too
  check_until(*engine, [&] { return engine->output_open() && engine->bank_ready(); },
              "the bank was never complete");
  EXPECT_NE(engine->bank_error().find("water_splash.mp3: broken"), std::string::npos)
      << engine->bank_error();
  EXPECT_THROW(std::rethrow_exception(engine->bank_failure()), SoundFileError);
  EXPECT_EQ(engine->buffers().size(), SOUND_FILES.size() - 1);
  engine->play_one_shot("water_splash");
  EXPECT_EQ(engine->live_chunk_count(), 0u);
  engine->play_one_shot("swing_driver");  // the others play
  EXPECT_EQ(engine->live_chunk_count(), 1u);
}

// A player in the menu does not hold the round's sounds: they are decoded from the first call
// that leaves the menu (its music stopped, the ambience started, one of them asked for), and
// what was asked for is heard once they are in.
TEST_F(BankInBackgroundTest, TheRoundsSoundsAreDecodedOnceTheMenuIsLeft) {
  struct Leave {
    const char* what;
    void (*leave)(AudioEngine&);
    std::size_t live_after;  // chunks playing once the bank is whole
  };
  const Leave cases[] = {
      {"the menu's music stopped", [](AudioEngine& e) { e.stop_menu_music(); }, 0},
      {"the ambience started", [](AudioEngine& e) { e.start_ambience(false); }, 2},
      {"the applause asked for", [](AudioEngine& e) { e.play_one_shot("applause"); }, 1},
  };
  for (const Leave& c : cases) {
    SCOPED_TRACE(c.what);
    AudioEngine engine(_dir.path(), AudioEngine::DeviceStart::in_background);
    check_until(engine, [&] { return engine.output_open() && engine.buffers().size() == menus_sounds(); },
                "the menu's sounds were never decoded");
    // Ten buffers more in the menu: nothing of the round's sounds is decoded meanwhile.
    const std::uint64_t in_menu = engine.output_frames();
    check_until(engine, [&] { return engine.output_frames() > in_menu + 10 * 512; },
                "the device stopped");
    for (const SoundFile& row : SOUND_FILES) {
      EXPECT_EQ(engine.buffers().contains(std::string(row.name)), !row.after_menu) << row.name;
    }
    EXPECT_FALSE(engine.bank_ready());
    c.leave(engine);
    check_until(engine, [&] { return engine.bank_ready(); }, "the round's sounds never came in");
    EXPECT_EQ(engine.buffers().size(), SOUND_FILES.size());
    EXPECT_EQ(engine.live_chunk_count(), c.live_after);
  }
}

// A round's sound that cannot be decoded is told at start, as any other sound is, not when the
// player leaves the menu: its start is checked meanwhile.
TEST_F(BankInBackgroundTest, ADamagedRoundSoundIsToldWhileTheMenuPlays) {
  std::ofstream(_dir.path() / "rain_ambience.mp3") << "Esto no es un sonido.\n";
  AudioEngine engine(_dir.path(), AudioEngine::DeviceStart::in_background);
  check_until(engine, [&] { return engine.bank_failure() != nullptr; }, "the damage was never told");
  EXPECT_NE(engine.bank_error().find("rain_ambience.mp3"), std::string::npos) << engine.bank_error();
  EXPECT_FALSE(engine.buffers().contains("wind_ambience"));  // the others still wait
  engine.stop_menu_music();
  check_until(engine, [&] { return engine.bank_ready(); }, "the round's sounds never came in");
  EXPECT_EQ(engine.buffers().size(), SOUND_FILES.size() - 1);
}

// Decoding begun before the toolkit starts is taken over by the engine of that folder only.
TEST_F(BankInBackgroundTest, TheDecodingBegunEarlyIsTakenOverByTheEngineOfItsFolder) {
  testing::TempDir early_dir;
  testing::write_fixture_sounds(early_dir.path());
  // Marks what the early decoding made: one frame of 1234, whatever the file.
  AudioEngine::start_decoding_early(early_dir.path(), [](const std::filesystem::path&) {
    return BankClip{{1234}, 1};
  });
  {
    AudioEngine other(_dir.path(), AudioEngine::DeviceStart::in_background);
    other.wait_for_bank();
    EXPECT_GT(other.buffers().at("applause").frame_count(), 1u);  // its own decoding
  }
  AudioEngine engine(early_dir.path(), AudioEngine::DeviceStart::in_background);
  engine.wait_for_bank();
  ASSERT_TRUE(engine.bank_ready());
  ASSERT_EQ(engine.buffers().size(), SOUND_FILES.size());
  for (const auto& [name, clip] : engine.buffers()) {
    EXPECT_EQ(clip.samples, std::vector<std::int16_t>{1234}) << name;
  }
}

// A missing file is the bank's failure, found by the helpers while the window comes up (the
// window then tells it as it tells an undecodable one), whether it is the menu's or a round's.
TEST_F(BankInBackgroundTest, AMissingFileIsTheBanksFailure) {
  for (const char* file : {"swing_putt.mp3", "applause.mp3"}) {
    SCOPED_TRACE(file);
    testing::write_fixture_sounds(_dir.path());
    std::filesystem::remove(_dir.path() / file);
    AudioEngine engine(_dir.path(), AudioEngine::DeviceStart::in_background);
    check_until(engine, [&] { return engine.bank_failure() != nullptr; }, "never told");
    EXPECT_NE(engine.bank_error().find(std::string("sound file missing: ") +
                                       (_dir.path() / file).string()),
              std::string::npos)
        << engine.bank_error();
    EXPECT_THROW(std::rethrow_exception(engine.bank_failure()), SoundFileError);
  }
}

}  // namespace
}  // namespace brivelo

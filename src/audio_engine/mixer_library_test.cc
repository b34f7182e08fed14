// Loading the mixer at run time: the table holds the library's own functions, a library that is
// missing or lacks a function is a device that cannot be opened (in the constructor that waits,
// and told once at start in the background, until the library is there), and the loading runs
// on the device's helper thread, never on the thread that makes the engine. This program is not
// linked to the mixer: every function it reaches comes through the table.
#include "audio_engine/mixer_library.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "audio_engine/audio_engine.h"
#include "audio_engine/testing/device_waits.h"
#include "audio_engine/testing/library_checks.h"
#include "audio_engine/testing/sound_fixtures.h"

namespace brivelo {
namespace {

using namespace std::chrono_literals;
using testing::FixtureSounds;
using Clock = std::chrono::steady_clock;
using State = AudioEngine::OutputState;
using testing::settled_check;
using testing::wait_idle;
using Start = AudioEngine::DeviceStart;
using ::testing::HasSubstr;
using testing::LoadFailure;
constexpr auto PATIENCE = std::chrono::seconds(60);  // a loaded machine is slow, never stuck

// A library the dynamic linker finds nowhere, and a real one without the mixer's functions.
constexpr const char* MISSING_LIBRARY = "libbrivelo-no-such-mixer.so.0";
constexpr const char* NOT_THE_MIXER = "libSDL2-2.0.so.0";

class MixerLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::write_fixture_sounds(_dir.path()); }
  void TearDown() override { use_mixer_library_file(MIXER_LIBRARY_FILE); }
  testing::TempDir _dir;
};

TEST_F(MixerLibraryTest, TheTableHoldsTheMixersOwnFunctionsLoadedOnce) {
  std::string error;
  const MixerLibrary* table = load_mixer_library(error);
  ASSERT_NE(table, nullptr) << error;
  EXPECT_TRUE(error.empty());
  EXPECT_TRUE(mixer_library_loaded());
  EXPECT_EQ(load_mixer_library(error), table);
  EXPECT_EQ(&mixer(), table);
#define NAMED(name) BRIVELO_NAMED_FUNCTION(table, name)
  testing::expect_functions_of(MIXER_LIBRARY_FILE, {BRIVELO_MIXER_FUNCTIONS(NAMED)});
#undef NAMED
}

class MixerLibraryFailureTest : public MixerLibraryTest,
                                public ::testing::WithParamInterface<LoadFailure> {};

TEST_P(MixerLibraryFailureTest, FailsNamingTheLibraryAndTriesAgainNextTime) {
  const LoadFailure& failure = GetParam();
  std::string error;
  ASSERT_NE(load_mixer_library(error), nullptr) << error;  // loaded before: given up below
  use_mixer_library_file(failure.file);
  EXPECT_FALSE(mixer_library_loaded());
  EXPECT_EQ(load_mixer_library(error), nullptr);
  EXPECT_THAT(error, HasSubstr(failure.file));
  EXPECT_THAT(error, HasSubstr(failure.told));
  EXPECT_THAT(error, HasSubstr(failure.linker_says));
  EXPECT_FALSE(mixer_library_loaded());

  use_mixer_library_file(MIXER_LIBRARY_FILE);
  error.clear();
  EXPECT_NE(load_mixer_library(error), nullptr) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MixerLibraryFailureTest,
    ::testing::Values(LoadFailure{MISSING_LIBRARY, "cannot load the mixer library",
                                  "cannot open shared object file"},
                      LoadFailure{NOT_THE_MIXER, "lacks Mix_OpenAudioDevice", "undefined symbol"}),
    [](const auto& info) { return info.index == 0 ? "Missing" : "NotTheMixer"; });

// Waiting for the device: no mixer is no device, and nothing stays open (another engine can be
// made at once).
TEST_F(MixerLibraryTest, WithoutTheMixerAnEngineThatWaitsCannotOpenItsDevice) {
  testing::use_disk_driver(_dir.path() / "device.raw");
  use_mixer_library_file(MISSING_LIBRARY);
  try {
    AudioEngine engine(_dir.path());
    FAIL() << "an engine was made without its mixer";
  } catch (const AudioDeviceError& error) {
    EXPECT_THAT(error.what(), HasSubstr("cannot open the audio device"));
    EXPECT_THAT(error.what(), HasSubstr(MISSING_LIBRARY));
    EXPECT_THAT(error.what(), HasSubstr("cannot open shared object file"));
  }
  use_mixer_library_file(MIXER_LIBRARY_FILE);
  AudioEngine engine(_dir.path());
  EXPECT_TRUE(engine.output_open());
}

// In the background: told once at start as a missing device, in the library's words; once the
// library is there the device opens and the menu music asked for meanwhile plays.
TEST_F(MixerLibraryTest, WithoutTheMixerTheDeviceIsMissingAtStartUntilItIsThere) {
  const std::filesystem::path out = _dir.path() / "device.raw";
  testing::use_disk_driver(out);
  use_mixer_library_file(NOT_THE_MIXER);
  AudioEngine engine(_dir.path(), Start::in_background);
  engine.start_menu_music();
  const Clock::time_point t0 = Clock::now();
  EXPECT_EQ(settled_check(engine, t0), State::missing_at_start);
  EXPECT_THAT(engine.device_error(), HasSubstr("cannot open the audio device"));
  EXPECT_THAT(engine.device_error(), HasSubstr(NOT_THE_MIXER));
  EXPECT_THAT(engine.device_error(), HasSubstr("undefined symbol"));
  EXPECT_FALSE(engine.output_open());
  EXPECT_EQ(settled_check(engine, t0 + AudioEngine::RETRY_AFTER), State::lost);  // told once

  use_mixer_library_file(MIXER_LIBRARY_FILE);
  State state = State::lost;
  const auto deadline = Clock::now() + PATIENCE;
  for (auto at = t0 + 2 * AudioEngine::RETRY_AFTER; state == State::lost;
       at += AudioEngine::RETRY_AFTER) {
    ASSERT_LT(Clock::now(), deadline) << "the mixer that appeared was never loaded";
    state = settled_check(engine, at);
  }
  EXPECT_EQ(state, State::opened);
  engine.wait_for_bank();
  while (engine.output_frames() < FixtureSounds::LOOP_FRAMES) {
    ASSERT_LT(Clock::now(), deadline) << "the device stopped";
    std::this_thread::sleep_for(2ms);
  }
  const std::vector<std::int16_t> played = testing::read_output(out);
  EXPECT_TRUE(std::any_of(played.begin(), played.end(), [](std::int16_t s) { return s != 0; }))
      << "no menu music once the mixer was loaded";
}

// The library is read on the helper thread: a file whose reading never ends (a pipe nobody
// writes) holds up neither the constructor nor the engine's calls.
TEST_F(MixerLibraryTest, LoadingTheMixerNeverHoldsUpTheThreadThatMakesTheEngine) {
  const std::filesystem::path pipe = _dir.path() / "libslow_mixer.so";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  testing::use_disk_driver(_dir.path() / "device.raw");
  use_mixer_library_file(pipe.string());
  auto made = std::async(std::launch::async, [this] {
    auto engine = std::make_unique<AudioEngine>(_dir.path(), Start::in_background);
    engine->start_menu_music();
    EXPECT_EQ(engine->check_output(Clock::now()), State::lost);
    return engine;
  });
  const bool returned = made.wait_for(PATIENCE) == std::future_status::ready;
  // Lets the reading end, whatever happened: a few bytes that are no library.
  const int writer = open(pipe.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "nope", 4), 4);
  close(writer);
  ASSERT_TRUE(returned) << "making the engine waited for the mixer's library";
  std::unique_ptr<AudioEngine> engine = made.get();
  wait_idle(*engine);
  use_mixer_library_file(MISSING_LIBRARY);  // the next attempt, begun below, fails at once
  EXPECT_EQ(engine->check_output(Clock::now()), State::missing_at_start);
  EXPECT_THAT(engine->device_error(), HasSubstr(pipe.string()));
  wait_idle(*engine);
}

}  // namespace
}  // namespace brivelo

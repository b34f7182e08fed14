// Loading SDL at run time: the table holds the library's own functions; without the library a
// sound that needs converting is undecodable and the device cannot be opened, both in the
// dynamic linker's words, and both work again once it is there. This program is not linked to
// SDL: every SDL function it reaches comes through the table.
#include "audio_engine/sdl_library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "audio_engine/audio_engine.h"
#include "audio_engine/bank_decoder.h"
#include "audio_engine/testing/library_checks.h"
#include "audio_engine/testing/sound_fixtures.h"

namespace brivelo {
namespace {

using ::testing::HasSubstr;
using testing::LoadFailure;

constexpr const char* MISSING_LIBRARY = "libbrivelo-no-such-sdl.so.0";
constexpr const char* NOT_SDL = "libmpg123.so.0";

class SdlLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::write_fixture_sounds(_dir.path()); }
  void TearDown() override { use_sdl_library_file(SDL_LIBRARY_FILE); }
  testing::TempDir _dir;
};

TEST_F(SdlLibraryTest, TheTableHoldsSdlsOwnFunctionsLoadedOnce) {
  std::string error;
  const SdlLibrary* table = load_sdl_library(error);
  ASSERT_NE(table, nullptr) << error;
  EXPECT_TRUE(sdl_library_loaded());
  EXPECT_EQ(load_sdl_library(error), table);
  EXPECT_EQ(&sdl(), table);
#define NAMED(name) BRIVELO_NAMED_FUNCTION(table, name)
  testing::expect_functions_of(SDL_LIBRARY_FILE, {BRIVELO_SDL_FUNCTIONS(NAMED)});
#undef NAMED
}

class SdlLibraryFailureTest : public SdlLibraryTest,
                              public ::testing::WithParamInterface<LoadFailure> {};

// The fixture's sounds are WAV files, which SDL reads and converts.
TEST_P(SdlLibraryFailureTest, ASoundToConvertIsUndecodableUntilTheLibraryIsThere) {
  const LoadFailure& failure = GetParam();
  const std::filesystem::path file = _dir.path() / "applause.mp3";  // a mono WAV file
  std::string error;
  ASSERT_NE(load_sdl_library(error), nullptr) << error;  // loaded before: given up below
  use_sdl_library_file(failure.file);
  try {
    decode_sound_file(file);
    FAIL() << "a WAV file was decoded without SDL";
  } catch (const SoundFileError& refused) {
    EXPECT_THAT(refused.what(), HasSubstr("cannot decode sound file " + file.string()));
    EXPECT_THAT(refused.what(), HasSubstr(failure.told));
    EXPECT_THAT(refused.what(), HasSubstr(failure.file));
    EXPECT_THAT(refused.what(), HasSubstr(failure.linker_says));
  }
  EXPECT_FALSE(sdl_library_loaded());

  use_sdl_library_file(SDL_LIBRARY_FILE);
  const BankClip clip = decode_sound_file(file);
  EXPECT_EQ(clip.channels, 1);
  EXPECT_EQ(clip.frame_count(), static_cast<std::size_t>(testing::FixtureSounds::SHORT_FRAMES));
  EXPECT_EQ(clip.samples.front(), testing::FixtureSounds::MONO_VALUE);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SdlLibraryFailureTest,
    ::testing::Values(LoadFailure{MISSING_LIBRARY, "cannot load the SDL library",
                                  "cannot open shared object file"},
                      LoadFailure{NOT_SDL, "lacks SDL_SetHint", "undefined symbol"}),
    [](const auto& info) { return info.index == 0 ? "Missing" : "NotSdl"; });

// Waiting for the device and the bank: without SDL neither can be had; the engine is refused in
// the linker's words, and nothing stays open (another engine can be made at once).
TEST_F(SdlLibraryTest, WithoutSdlAnEngineThatWaitsIsRefusedNamingTheLibrary) {
  testing::use_disk_driver(_dir.path() / "device.raw");
  use_sdl_library_file(MISSING_LIBRARY);
  try {
    AudioEngine engine(_dir.path());
    FAIL() << "an engine was made without SDL";
  } catch (const AudioEngineError& error) {
    EXPECT_THAT(error.what(), HasSubstr(MISSING_LIBRARY));
    EXPECT_THAT(error.what(), HasSubstr("cannot open shared object file"));
  }
  use_sdl_library_file(SDL_LIBRARY_FILE);
  AudioEngine engine(_dir.path());
  EXPECT_TRUE(engine.output_open());
}

}  // namespace
}  // namespace brivelo

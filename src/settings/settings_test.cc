#include "settings/settings.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "paths/folder_lock.h"
#include "paths/testing/as_player.h"
#include "paths/testing/scratch_dir.h"

namespace brivelo {
namespace {

namespace fs = std::filesystem;
using testing::corrupt_copies;
using testing::read_bytes;
using testing::ScratchDir;
using testing::write_bytes;

// ---- Levels --------------------------------------------------------------------------------

TEST(SettingsLevelsTest, EveryLevelOnTheServiceScale) {
  const std::vector<int> rates = {-100, -75, -50, -25, 0, 20, 40, 60, 80, 100};
  const std::vector<int> volumes = {-80, -60, -40, -20, 0, 20, 40, 60, 80, 100};
  for (int level = VOICE_LEVEL_MIN; level <= VOICE_LEVEL_MAX; ++level) {
    EXPECT_EQ(voice_rate_for_level(level), rates[static_cast<std::size_t>(level - 1)]) << level;
    EXPECT_EQ(voice_volume_for_level(level), volumes[static_cast<std::size_t>(level - 1)]) << level;
  }
  // The unset defaults stand where the service's own values are.
  EXPECT_EQ(voice_rate_for_level(DEFAULT_VOICE_SPEED_LEVEL), 0);
  EXPECT_EQ(voice_volume_for_level(DEFAULT_VOICE_VOLUME_LEVEL), 100);
  // Out of range is clamped; no level ever asks for a silent voice.
  EXPECT_EQ(voice_rate_for_level(0), -100);
  EXPECT_EQ(voice_rate_for_level(99), 100);
  EXPECT_EQ(voice_volume_for_level(-5), -80);
  EXPECT_EQ(voice_volume_for_level(11), 100);
}

// ---- The file ------------------------------------------------------------------------------

class SettingsFileTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  fs::path path = dir / "settings.json";
};

TEST_F(SettingsFileTest, MissingFileGivesTheDefaults) {
  const SettingsRead read = load_settings(path);
  EXPECT_FALSE(read.lost());
  EXPECT_EQ(read.settings, Settings{});
  EXPECT_FALSE(read.settings.voice_speed.has_value());
  EXPECT_FALSE(read.settings.voice_volume.has_value());
  EXPECT_EQ(read.settings.sound_volume, 100);
}

TEST_F(SettingsFileTest, SavedSettingsReadBackInTheFilesLayout) {
  const Settings settings{7, 3, 60};
  ASSERT_TRUE(save_settings(path, settings));
  EXPECT_EQ(read_bytes(path),
            "{\n  \"voice_speed\": 7,\n  \"voice_volume\": 3,\n  \"sound_volume\": 60\n}");
  const SettingsRead read = load_settings(path);
  EXPECT_FALSE(read.lost());
  EXPECT_EQ(read.settings, settings);

  // An unset voice setting is left out of the file, and reads back unset.
  ASSERT_TRUE(save_settings(path, Settings{std::nullopt, 9, 0}));
  EXPECT_EQ(read_bytes(path), "{\n  \"voice_volume\": 9,\n  \"sound_volume\": 0\n}");
  EXPECT_EQ(load_settings(path).settings, (Settings{std::nullopt, 9, 0}));
}

TEST_F(SettingsFileTest, ValuesOutOfRangeOrOfTheWrongTypeFallBackOneByOne) {
  struct Case {
    std::string text;
    Settings expected;
  } cases[] = {
      {R"({"voice_speed": 10, "voice_volume": 1, "sound_volume": 100})", {10, 1, 100}},
      {R"({"voice_speed": 0, "voice_volume": 11, "sound_volume": 110})", {}},
      {R"({"voice_speed": "7", "voice_volume": 7.5, "sound_volume": 55})", {}},
      {R"({"voice_speed": 4, "voice_volume": null, "sound_volume": -10})", {4, std::nullopt, 100}},
      {R"({"voice_speed": 123456789012345678901234567890, "sound_volume": 30})", {std::nullopt, std::nullopt, 30}},
      {R"({"voice_speed": true, "voice_volume": [5], "sound_volume": {"a": 1}})", {}},
      {R"({})", {}},
  };
  for (const Case& c : cases) {
    write_bytes(path, c.text);
    const SettingsRead read = load_settings(path);
    EXPECT_FALSE(read.lost()) << c.text;
    EXPECT_EQ(read.settings, c.expected) << c.text;
  }
}

TEST_F(SettingsFileTest, TheTimingOffsetFallsBackAloneWhenItIsUnusable) {
  struct Case {
    std::string value;
    int expected;
  } cases[] = {
      {"0", 0},           {"1", 1},     {"200", 200},  {"400", 400},
      {"-1", 0},          {"-200", 0},  {"401", 0},    {"99999999999999999999", 0},
      {"\"200\"", 0},   {"200.5", 0}, {"null", 0},   {"[200]", 0},
      {"true", 0},        {"{}", 0},
  };
  for (const Case& c : cases) {
    write_bytes(path, R"({"voice_speed": 3, "timing_offset_ms": )" + c.value + R"(, "sound_volume": 40})");
    const SettingsRead read = load_settings(path);
    EXPECT_FALSE(read.lost()) << c.value;
    EXPECT_EQ(read.settings.timing_offset_ms, c.expected) << c.value;
    // The other settings are read as if the offset were not there.
    EXPECT_EQ(read.settings.voice_speed, 3) << c.value;
    EXPECT_EQ(read.settings.sound_volume, 40) << c.value;
  }
}

TEST_F(SettingsFileTest, TheTimingOffsetIsStoredWhenSetAndRemovedWhenBackToZero) {
  write_bytes(path, R"({"language": "es"})");
  Settings settings{std::nullopt, std::nullopt, 100, 215};
  ASSERT_TRUE(save_settings(path, settings));
  EXPECT_EQ(read_bytes(path),
            "{\n  \"sound_volume\": 100,\n  \"timing_offset_ms\": 215,\n  \"language\": \"es\"\n}");
  EXPECT_EQ(load_settings(path).settings, settings);

  // A calibration that finds no delay: the old value must not survive among the other fields.
  settings.timing_offset_ms = 0;
  ASSERT_TRUE(save_settings(path, settings));
  EXPECT_EQ(read_bytes(path), "{\n  \"sound_volume\": 100,\n  \"language\": \"es\"\n}");
  EXPECT_EQ(load_settings(path).settings.timing_offset_ms, 0);
}

TEST_F(SettingsFileTest, AFileThatIsNoObjectIsSetAsideAtTheNextSave) {
  const std::string bad[] = {"{\"voice_speed\": 7", "[7, 3, 60]", "7", "", "\xff\xfe{}", "null"};
  for (const std::string& text : bad) {
    ScratchDir fresh;
    const fs::path file = fresh / "settings.json";
    write_bytes(file, text);
    const SettingsRead read = load_settings(file);
    EXPECT_EQ(read.state, FileState::damaged) << text;
    EXPECT_EQ(read.settings, Settings{}) << text;
    // Reading alone changes nothing on disk.
    EXPECT_EQ(read_bytes(file), text);
    EXPECT_TRUE(corrupt_copies(fresh.path()).empty());

    ASSERT_TRUE(save_settings(file, Settings{6, std::nullopt, 80})) << text;
    EXPECT_EQ(corrupt_copies(fresh.path()), std::vector<std::string>{text});
    EXPECT_EQ(load_settings(file).settings, (Settings{6, std::nullopt, 80}));
  }
}

// Settings the player cannot read now are lost for this run but never replaced: the save
// fails and the file stays as it was, mode included.
TEST_F(SettingsFileTest, AFileThatCannotBeReadNowIsNeverReplaced) {
  ASSERT_TRUE(save_settings(path, Settings{7, 3, 60}));
  const std::string before = read_bytes(path);
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  testing::give_to_player(dir.path());
  const fs::path file = path;
  const int result = testing::run_as_player([&file] {
    const SettingsRead read = load_settings(file);
    if (read.state != FileState::unreadable || !read.lost() || read.settings != Settings{}) return 10;
    return save_settings(file, Settings{5, 5, 50}) ? 1 : 0;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(read_bytes(path), before);
  EXPECT_TRUE(corrupt_copies(dir.path()).empty());
}

// A file far larger than any settings (9 MB) is damaged, not read: set aside whole at the
// next save, never overwritten.
TEST_F(SettingsFileTest, AHugeFileIsDamagedAndSetAsideWhole) {
  const std::string huge = "{\"voice_speed\": 7" + std::string(9'000'000, ' ') + "}";
  write_bytes(path, huge);
  const SettingsRead read = load_settings(path);
  EXPECT_EQ(read.state, FileState::damaged);
  EXPECT_TRUE(read.lost());
  ASSERT_TRUE(save_settings(path, Settings{6, std::nullopt, 100}));
  EXPECT_EQ(corrupt_copies(dir.path()), std::vector<std::string>{huge});
}

TEST_F(SettingsFileTest, OtherFieldsInTheFileAreKept) {
  write_bytes(path, R"({"language": "es", "voice_speed": 2, "voice_volume": 4})");
  ASSERT_TRUE(save_settings(path, Settings{3, std::nullopt, 70}));
  EXPECT_EQ(read_bytes(path),
            "{\n  \"voice_speed\": 3,\n  \"sound_volume\": 70,\n  \"language\": \"es\"\n}");
  EXPECT_TRUE(corrupt_copies(dir.path()).empty());
}

// Two copies of the game: this one read {5, -, 100, 0} and then turned the sounds down; the other
// has since stored a slower voice and a timing offset. Both changes are kept.
TEST_F(SettingsFileTest, AMergedSaveKeepsWhatAnotherCopyStoredSince) {
  const Settings base{5, std::nullopt, 100, 0};
  ASSERT_TRUE(save_settings(path, Settings{4, std::nullopt, 100, 120}));
  Settings mine = base;
  mine.sound_volume = 90;
  const std::optional<Settings> stored = save_settings_merged(path, mine, base);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(*stored, (Settings{4, std::nullopt, 90, 120}));
  EXPECT_EQ(load_settings(path).settings, *stored);

  // What this copy changed wins over the file, even back to where the other copy started.
  const std::optional<Settings> again = save_settings_merged(path, Settings{5, std::nullopt, 90, 120}, *stored);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(load_settings(path).settings, (Settings{5, std::nullopt, 90, 120}));
}

// With no usable file there is nothing to keep: this copy's settings are stored as they are,
// and a damaged file is set aside as by any save.
TEST_F(SettingsFileTest, AMergedSaveOverNoUsableFileStoresThisCopysSettings) {
  const Settings mine{7, 3, 60, 0};
  EXPECT_EQ(save_settings_merged(path, mine, Settings{}), mine);
  write_bytes(path, "[1, 2]");
  EXPECT_EQ(save_settings_merged(path, mine, Settings{}), mine);
  EXPECT_EQ(corrupt_copies(dir.path()), std::vector<std::string>{"[1, 2]"});
  EXPECT_EQ(load_settings(path).settings, mine);
}

// Values the game cannot use are named by read, and stay in the file, exactly as the game writes
// such values, until this copy changes that setting; the setting changed replaces its value.
TEST_F(SettingsFileTest, UnusableValuesAreNamedAndKeptUntilTheirSettingIsChanged) {
  struct Case {
    std::string file;
    std::vector<std::string_view> unusable;
    std::string after_sounds_down;  // the file once the sounds are turned down (100 -> 90 or set)
  } cases[] = {
      {R"({"voice_speed": 1e308, "sound_volume": -5, "timing_offset_ms": "abc"})",
       {VOICE_SPEED_KEY, SOUND_VOLUME_KEY, TIMING_OFFSET_KEY},
       "{\n  \"voice_speed\": 1e+308,\n  \"sound_volume\": 90,\n  \"timing_offset_ms\": \"abc\"\n}"},
      {R"({"voice_volume": 18446744073709551616, "sound_volume": 55})",
       {VOICE_VOLUME_KEY, SOUND_VOLUME_KEY},
       "{\n  \"voice_volume\": 18446744073709551616,\n  \"sound_volume\": 90\n}"},
      {R"({"timing_offset_ms": 400.5, "voice_speed": null, "lang": "es"})",
       {VOICE_SPEED_KEY, TIMING_OFFSET_KEY},
       "{\n  \"voice_speed\": null,\n  \"sound_volume\": 90,\n  \"timing_offset_ms\": 400.5,\n  \"lang\": \"es\"\n}"},
      {R"({"voice_speed": 3, "sound_volume": 100})", {}, "{\n  \"voice_speed\": 3,\n  \"sound_volume\": 90\n}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    write_bytes(path, c.file);
    const SettingsRead read = load_settings(path);
    EXPECT_FALSE(read.lost());
    EXPECT_EQ(read.unusable, c.unusable);
    Settings mine = read.settings;
    mine.sound_volume = 90;
    const std::optional<Settings> stored = save_settings_merged(path, mine, read.settings);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, mine);
    EXPECT_EQ(read_bytes(path), c.after_sounds_down);
    // Changing a setting whose value was unusable stores the new value in its place.
    Settings faster = *stored;
    faster.voice_speed = 6;
    faster.timing_offset_ms = 120;
    ASSERT_TRUE(save_settings_merged(path, faster, *stored).has_value());
    const SettingsRead again = load_settings(path);
    EXPECT_EQ(again.settings.voice_speed, 6);
    EXPECT_EQ(again.settings.timing_offset_ms, 120);
    EXPECT_EQ(std::count(again.unusable.begin(), again.unusable.end(), VOICE_SPEED_KEY), 0);
    EXPECT_EQ(std::count(again.unusable.begin(), again.unusable.end(), TIMING_OFFSET_KEY), 0);
  }
}

TEST_F(SettingsFileTest, AFailedSaveGivesFalseAndLeavesTheFileAlone) {
  // A folder that cannot hold the file: its parent is a plain file (refused even to root).
  const fs::path blocked = dir / "not-a-folder";
  write_bytes(blocked, "x");
  EXPECT_FALSE(save_settings(blocked / "settings.json", Settings{5, 5, 50}));

  // The folder's lock cannot be taken (a folder holds its name): nothing is written without it.
  ASSERT_TRUE(save_settings(path, Settings{7, 3, 60}));
  const std::string before = read_bytes(path);
  fs::create_directory(dir / LOCK_FILE_NAME);
  EXPECT_FALSE(save_settings(path, Settings{5, 5, 50}));
  EXPECT_FALSE(save_settings_merged(path, Settings{5, 5, 50}, Settings{}).has_value());
  EXPECT_EQ(read_bytes(path), before);
  EXPECT_EQ(load_settings(path).settings, (Settings{7, 3, 60}));
}

}  // namespace
}  // namespace brivelo

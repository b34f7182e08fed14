// The player's settings: how fast and how loud the voice speaks, how loud the game's own sounds
// are against it, and how late the player's headphones deliver the sound (the swing's timing
// offset), kept in settings.json beside history.json, and the mapping from the player's levels
// to the speech service's and the mixer's scales.
// UI thread only (and tests); keeps no state.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "paths/json_file.h"

namespace brivelo {

inline constexpr std::string_view SETTINGS_FILE_NAME = "settings.json";

// The game's fields in settings.json, in the order they are written.
inline constexpr std::string_view VOICE_SPEED_KEY = "voice_speed";
inline constexpr std::string_view VOICE_VOLUME_KEY = "voice_volume";
inline constexpr std::string_view SOUND_VOLUME_KEY = "sound_volume";
inline constexpr std::string_view TIMING_OFFSET_KEY = "timing_offset_ms";

// The voice's speed and volume are levels 1..10. Level 1 is still clearly audible: a voice the
// player could no longer hear could not be turned up again.
inline constexpr int VOICE_LEVEL_MIN = 1;
inline constexpr int VOICE_LEVEL_MAX = 10;
// Where an unset voice setting stands: the speech service's own rate is 0 on its -100..100
// scale, level 5; its own volume is 100 (speech-dispatcher's stock DefaultVolume), level 10.
inline constexpr int DEFAULT_VOICE_SPEED_LEVEL = 5;
inline constexpr int DEFAULT_VOICE_VOLUME_LEVEL = 10;

// The game's sounds, in per cent of their own level, in steps of 10. At 0 the game is silent
// but the voice still speaks, so the player can always turn them up again.
inline constexpr int SOUND_VOLUME_MIN = 0;
inline constexpr int SOUND_VOLUME_MAX = 100;
inline constexpr int SOUND_VOLUME_STEP = 10;

// How much later than the game plays it the player hears a sound (the output's latency, from
// the calibration), in milliseconds. The swing reads its presses this much earlier. 0 leaves
// the swing exactly as it is without calibration.
inline constexpr int TIMING_OFFSET_MIN_MS = 0;
inline constexpr int TIMING_OFFSET_MAX_MS = 400;

struct Settings {
  std::optional<int> voice_speed;   // level 1..10; absent: the speech service's own rate
  std::optional<int> voice_volume;  // level 1..10; absent: the speech service's own volume
  int sound_volume = SOUND_VOLUME_MAX;  // per cent, 0..100 in steps of 10
  int timing_offset_ms = 0;         // 0..400; stored only when not 0

  friend bool operator==(const Settings&, const Settings&) = default;
};

// The speech service's rate for a speed level: 1..5 give -100, -75, -50, -25, 0 and 6..10 give
// 20, 40, 60, 80, 100, so the service's own rate sits at level 5 with room on both sides.
// Levels outside 1..10 are clamped.
int voice_rate_for_level(int level);
// The speech service's volume (-100..100) for a volume level: 1..10 give -80, -60, ..., 100.
// Never -100, which some synthesisers render as silence. Levels outside 1..10 are clamped.
int voice_volume_for_level(int level);

struct SettingsRead {
  Settings settings;  // the defaults for anything missing or unusable
  // missing, ok, damaged (not one JSON object, or far too large: set aside at the next save) or
  // unreadable (there but cannot be read now: never replaced while it stays so).
  FileState state = FileState::missing;
  // The game's fields the file holds with a value that cannot be used (1e308, -5, "abc", 55 for
  // the sounds...), in the order they are written; each of these settings is at its default.
  std::vector<std::string_view> unusable;
  // A file was there but its settings could not be taken from it: the player is told.
  bool lost() const { return state == FileState::damaged || state == FileState::unreadable; }
};

// The settings in the file at path. A missing file gives the defaults; so does a file that is
// not one JSON object or cannot be read (see SettingsRead::state). Within an object, a value
// that is not an integer in its range (voice levels 1..10, sounds 0..100 in steps of 10, timing
// offset 0..400) leaves that setting at its default. Never throws.
SettingsRead load_settings(const std::filesystem::path& path) noexcept;

// Writes settings into the file at path, replacing it in one step: the game's fields in a fixed
// order (an unset voice setting and a timing offset of 0 left out), then any other fields the
// file held, as they were. Holds the folder's lock (FolderLock) like every data file's save. A
// file that is not one JSON object is first renamed to "<path>.corrupt-<time>"; a file that
// cannot be read now is never replaced, nor is anything written while the lock cannot be taken.
// Gives false when nothing could be stored; the file is then left as it was. Never throws.
bool save_settings(const std::filesystem::path& path, const Settings& settings) noexcept;

// Stores settings as save_settings does, but merged in the same step, under the same lock, with
// what the file holds now: each setting still equal to its value in base (what this copy last
// read or wrote) takes the file's value, so a change another copy of the game stored since is
// kept. A setting still equal to base whose field in the file holds a value that cannot be used
// keeps that value in the file (the player has not changed it; it may be mended by hand, or
// come from a newer game). A file that is missing or not one JSON object has nothing to keep. Gives the settings
// stored, or nothing when nothing could be stored. Never throws.
std::optional<Settings> save_settings_merged(const std::filesystem::path& path, const Settings& settings,
                                             const Settings& base) noexcept;

}  // namespace brivelo

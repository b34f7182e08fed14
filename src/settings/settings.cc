#include "settings/settings.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "paths/folder_lock.h"
#include "paths/json_file.h"

namespace brivelo {

namespace fs = std::filesystem;

namespace {

constexpr const char* VOICE_SPEED_KEY = "voice_speed";
constexpr const char* VOICE_VOLUME_KEY = "voice_volume";
constexpr const char* SOUND_VOLUME_KEY = "sound_volume";
constexpr const char* TIMING_OFFSET_KEY = "timing_offset_ms";

// Service scale per level step: four steps of 25 below the default, five of 20 above it.
constexpr int RATE_STEP_BELOW = 25;
constexpr int RATE_STEP_ABOVE = 20;
constexpr int VOLUME_STEP = 20;

int clamp_level(int level) { return std::clamp(level, VOICE_LEVEL_MIN, VOICE_LEVEL_MAX); }

// The integer under key when it lies in [low, high] and is a multiple of step.
std::optional<int> whole_in_range(const Json& object, const char* key, int low, int high, int step) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer()) return std::nullopt;
  const std::int64_t value = found->get<std::int64_t>();
  if (value < low || value > high || value % step != 0) return std::nullopt;
  return static_cast<int>(value);
}


}  // namespace

int voice_rate_for_level(int level) {
  const int from_default = clamp_level(level) - DEFAULT_VOICE_SPEED_LEVEL;
  return from_default * (from_default < 0 ? RATE_STEP_BELOW : RATE_STEP_ABOVE);
}

int voice_volume_for_level(int level) { return 100 - (VOICE_LEVEL_MAX - clamp_level(level)) * VOLUME_STEP; }

SettingsRead load_settings(const fs::path& path) noexcept {
  SettingsRead out;
  try {
    const JsonRead read = read_json_file(path);
    out.state = read.state;
    if (read.state != FileState::ok) return out;
    if (!read.value.is_object()) {
      out.state = FileState::damaged;
      return out;
    }
    const Json& object = read.value;
    out.settings.voice_speed = whole_in_range(object, VOICE_SPEED_KEY, VOICE_LEVEL_MIN, VOICE_LEVEL_MAX, 1);
    out.settings.voice_volume = whole_in_range(object, VOICE_VOLUME_KEY, VOICE_LEVEL_MIN, VOICE_LEVEL_MAX, 1);
    out.settings.sound_volume =
        whole_in_range(object, SOUND_VOLUME_KEY, SOUND_VOLUME_MIN, SOUND_VOLUME_MAX, SOUND_VOLUME_STEP)
            .value_or(SOUND_VOLUME_MAX);
    out.settings.timing_offset_ms =
        whole_in_range(object, TIMING_OFFSET_KEY, TIMING_OFFSET_MIN_MS, TIMING_OFFSET_MAX_MS, 1).value_or(0);
  } catch (...) {  // out of memory: the file may be fine, so it is left alone
    out = SettingsRead{Settings{}, FileState::unreadable};
  }
  return out;
}

bool save_settings(const fs::path& path, const Settings& settings) noexcept {
  try {
    const FolderLock lock(path.parent_path());
    if (!lock.held()) return false;  // never written without the lock: kept and tried later
    const JsonRead read = read_json_file(path);
    // The player's settings may be in a file that cannot be read now: never replaced.
    if (read.state == FileState::unreadable) return false;
    const bool usable = read.state == FileState::ok && read.value.is_object();
    // The game's own fields first, always in the same order; then any others, as they were.
    Json object = Json::object();
    if (settings.voice_speed) object[VOICE_SPEED_KEY] = *settings.voice_speed;
    if (settings.voice_volume) object[VOICE_VOLUME_KEY] = *settings.voice_volume;
    object[SOUND_VOLUME_KEY] = settings.sound_volume;
    if (settings.timing_offset_ms != 0) object[TIMING_OFFSET_KEY] = settings.timing_offset_ms;
    if (usable) {
      for (const auto& [key, value] : read.value.items()) {
        // A field of the game's that is left out now (unset) must not come back from the old file.
        if (key != VOICE_SPEED_KEY && key != VOICE_VOLUME_KEY && key != SOUND_VOLUME_KEY &&
            key != TIMING_OFFSET_KEY) {
          object[key] = value;
        }
      }
    }
    return replace_file(path, json_text(object), read.state != FileState::missing && !usable);
  } catch (...) {  // out of memory
    return false;
  }
}

}  // namespace brivelo

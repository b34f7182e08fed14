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

// The game's settings in object, each at its default when missing or unusable.
Settings settings_from(const Json& object) {
  Settings out;
  out.voice_speed = whole_in_range(object, VOICE_SPEED_KEY, VOICE_LEVEL_MIN, VOICE_LEVEL_MAX, 1);
  out.voice_volume = whole_in_range(object, VOICE_VOLUME_KEY, VOICE_LEVEL_MIN, VOICE_LEVEL_MAX, 1);
  out.sound_volume =
      whole_in_range(object, SOUND_VOLUME_KEY, SOUND_VOLUME_MIN, SOUND_VOLUME_MAX, SOUND_VOLUME_STEP)
          .value_or(SOUND_VOLUME_MAX);
  out.timing_offset_ms =
      whole_in_range(object, TIMING_OFFSET_KEY, TIMING_OFFSET_MIN_MS, TIMING_OFFSET_MAX_MS, 1).value_or(0);
  return out;
}

// Each setting of mine that still equals base takes its value from there.
Settings merged_settings(const Settings& mine, const Settings& base, const Settings& there) {
  Settings out = mine;
  if (mine.voice_speed == base.voice_speed) out.voice_speed = there.voice_speed;
  if (mine.voice_volume == base.voice_volume) out.voice_volume = there.voice_volume;
  if (mine.sound_volume == base.sound_volume) out.sound_volume = there.sound_volume;
  if (mine.timing_offset_ms == base.timing_offset_ms) out.timing_offset_ms = there.timing_offset_ms;
  return out;
}

// Stores settings under the folder's lock; with a base, merged first with what the file holds
// (see save_settings_merged). Gives what was stored.
std::optional<Settings> store(const fs::path& path, const Settings& settings, const Settings* base) {
  const FolderLock lock(path.parent_path());
  if (!lock.held()) return std::nullopt;  // never written without the lock: kept and tried later
  const JsonRead read = read_json_file(path);
  // The player's settings may be in a file that cannot be read now: never replaced.
  if (read.state == FileState::unreadable) return std::nullopt;
  const bool usable = read.state == FileState::ok && read.value.is_object();
  const Settings stored = base && usable ? merged_settings(settings, *base, settings_from(read.value)) : settings;
  // The game's own fields first, always in the same order; then any others, as they were.
  Json object = Json::object();
  if (stored.voice_speed) object[VOICE_SPEED_KEY] = *stored.voice_speed;
  if (stored.voice_volume) object[VOICE_VOLUME_KEY] = *stored.voice_volume;
  object[SOUND_VOLUME_KEY] = stored.sound_volume;
  if (stored.timing_offset_ms != 0) object[TIMING_OFFSET_KEY] = stored.timing_offset_ms;
  if (usable) {
    for (const auto& [key, value] : read.value.items()) {
      // A field of the game's that is left out now (unset) must not come back from the old file.
      if (key != VOICE_SPEED_KEY && key != VOICE_VOLUME_KEY && key != SOUND_VOLUME_KEY &&
          key != TIMING_OFFSET_KEY) {
        object[key] = value;
      }
    }
  }
  if (!replace_file(path, json_text(object), read.state != FileState::missing && !usable)) return std::nullopt;
  return stored;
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
    out.settings = settings_from(read.value);
  } catch (...) {  // out of memory: the file may be fine, so it is left alone
    out = SettingsRead{Settings{}, FileState::unreadable};
  }
  return out;
}

bool save_settings(const fs::path& path, const Settings& settings) noexcept {
  try {
    return store(path, settings, nullptr).has_value();
  } catch (...) {  // out of memory
    return false;
  }
}

std::optional<Settings> save_settings_merged(const fs::path& path, const Settings& settings,
                                             const Settings& base) noexcept {
  try {
    return store(path, settings, &base);
  } catch (...) {  // out of memory
    return std::nullopt;
  }
}

}  // namespace brivelo

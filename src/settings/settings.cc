#include "settings/settings.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "paths/json_update.h"
#include "paths/json_file.h"

namespace brivelo {

namespace fs = std::filesystem;

namespace {

// Service scale per level step: four steps of 25 below the default, five of 20 above it.
constexpr int RATE_STEP_BELOW = 25;
constexpr int RATE_STEP_ABOVE = 20;
constexpr int VOLUME_STEP = 20;

int clamp_level(int level) { return std::clamp(level, VOICE_LEVEL_MIN, VOICE_LEVEL_MAX); }

// The integer under key when it lies in [low, high] and is a multiple of step.
std::optional<int> whole_in_range(const Json& object, std::string_view key, int low, int high, int step) {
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

// Whether each of the game's fields, in the order they are written, is present in object with a
// value that cannot be used.
std::array<bool, 4> unusable_fields(const Json& object) {
  const Settings usable = settings_from(object);
  const auto bad = [&object](std::string_view key, bool used) { return object.contains(key) && !used; };
  return {bad(VOICE_SPEED_KEY, usable.voice_speed.has_value()),
          bad(VOICE_VOLUME_KEY, usable.voice_volume.has_value()),
          bad(SOUND_VOLUME_KEY, whole_in_range(object, SOUND_VOLUME_KEY, SOUND_VOLUME_MIN, SOUND_VOLUME_MAX,
                                               SOUND_VOLUME_STEP).has_value()),
          bad(TIMING_OFFSET_KEY,
              whole_in_range(object, TIMING_OFFSET_KEY, TIMING_OFFSET_MIN_MS, TIMING_OFFSET_MAX_MS, 1).has_value())};
}

constexpr std::array<std::string_view, 4> KEYS = {VOICE_SPEED_KEY, VOICE_VOLUME_KEY, SOUND_VOLUME_KEY,
                                                  TIMING_OFFSET_KEY};

// Each setting of mine that still equals base takes its value from there.
Settings merged_settings(const Settings& mine, const Settings& base, const Settings& there) {
  Settings out = mine;
  if (mine.voice_speed == base.voice_speed) out.voice_speed = there.voice_speed;
  if (mine.voice_volume == base.voice_volume) out.voice_volume = there.voice_volume;
  if (mine.sound_volume == base.sound_volume) out.sound_volume = there.sound_volume;
  if (mine.timing_offset_ms == base.timing_offset_ms) out.timing_offset_ms = there.timing_offset_ms;
  return out;
}

bool is_object(const Json& value) { return value.is_object(); }

// The file as it is read: anything but one JSON object is damaged.
JsonRead read_settings_json(const fs::path& path) noexcept { return read_json_file_shaped(path, is_object); }

// The file's content for settings written over the file as read (state ok: an object), with a
// base merged first with what the file holds (see save_settings_merged). Sets stored to the
// settings it holds.
Json settings_json(const Settings& settings, const Settings* base, const JsonRead& read, Settings& stored) {
  const bool usable = read.state == FileState::ok;
  stored = base && usable ? merged_settings(settings, *base, settings_from(read.value)) : settings;
  // A value the game cannot use stays in the file while this copy has not changed its setting.
  std::array<bool, 4> keep_as_read{};
  if (base && usable) {
    const std::array<bool, 4> unusable = unusable_fields(read.value);
    const std::array<bool, 4> unchanged = {settings.voice_speed == base->voice_speed,
                                           settings.voice_volume == base->voice_volume,
                                           settings.sound_volume == base->sound_volume,
                                           settings.timing_offset_ms == base->timing_offset_ms};
    for (std::size_t i = 0; i < KEYS.size(); ++i) keep_as_read[i] = unusable[i] && unchanged[i];
  }
  // The game's own fields first, always in the same order; then any others, as they were.
  Json object = Json::object();
  const auto put = [&](std::size_t field, bool present, int value) {
    const std::string key(KEYS[field]);
    if (keep_as_read[field]) {
      object[key] = read.value[key];
    } else if (present) {
      object[key] = value;
    }
  };
  put(0, stored.voice_speed.has_value(), stored.voice_speed.value_or(0));
  put(1, stored.voice_volume.has_value(), stored.voice_volume.value_or(0));
  put(2, true, stored.sound_volume);
  put(3, stored.timing_offset_ms != 0, stored.timing_offset_ms);
  if (usable) {
    for (const auto& [key, value] : read.value.items()) {
      // A field of the game's that is left out now (unset) must not come back from the old file.
      if (std::find(KEYS.begin(), KEYS.end(), key) == KEYS.end()) object[key] = value;
    }
  }
  return object;
}

// Stores settings (merged with the file's when base is given) in one save; gives what was stored.
std::optional<Settings> store(const fs::path& path, const Settings& settings, const Settings* base) {
  Settings stored;
  const JsonUpdate update = update_json_file(path, read_settings_json, [&](JsonRead& read) -> std::optional<Json> {
    return settings_json(settings, base, read, stored);
  });
  if (!update.stored()) return std::nullopt;  // kept by the caller and tried later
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
    const JsonRead read = read_settings_json(path);
    out.state = read.state;
    if (read.state != FileState::ok) return out;
    out.settings = settings_from(read.value);
    const std::array<bool, 4> unusable = unusable_fields(read.value);
    for (std::size_t i = 0; i < KEYS.size(); ++i) {
      if (unusable[i]) out.unusable.push_back(KEYS[i]);
    }
  } catch (...) {  // out of memory: the file may be fine, so it is left alone
    out = SettingsRead{Settings{}, FileState::unreadable, {}};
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

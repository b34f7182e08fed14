#include "achievements/achievements.h"

#include <map>

#include "paths/json_file.h"
#include "paths/data_location.h"
#include "paths/json_update.h"

namespace brivelo {

namespace fs = std::filesystem;

namespace {

bool is_array(const Json& value) { return value.is_array(); }

// The file as the save reads it: only a file that is not JSON or not an array is damaged.
JsonRead read_unlocked_json(const fs::path& path) noexcept { return read_json_file_shaped(path, is_array); }

// The string elements of the file's array; elements that are not strings are left out.
AchievementSet ids_in(const Json& elements) {
  AchievementSet ids;
  for (const Json& element : elements) {
    if (element.is_string()) ids.insert(element.get<std::string>());
  }
  return ids;
}

}  // namespace

fs::path achievements_path() { return data_location().dir / ACHIEVEMENTS_FILE_NAME; }

const AchievementDefinition* get_definition(std::string_view id) {
  static const std::map<std::string_view, const AchievementDefinition*> BY_ID = [] {
    std::map<std::string_view, const AchievementDefinition*> by_id;
    for (const AchievementDefinition& definition : DEFINITIONS) by_id.emplace(definition.id, &definition);
    return by_id;
  }();
  const auto found = BY_ID.find(id);
  return found == BY_ID.end() ? nullptr : found->second;
}

AchievementSet load_unlocked(const fs::path& path) noexcept { return read_achievements_file(path).ids; }

AchievementsFile read_achievements_file(const fs::path& path) noexcept {
  try {
    const JsonRead read = read_unlocked_json(path);
    if (read.state != FileState::ok) return {read.state, {}};
    return {FileState::ok, ids_in(read.value)};
  } catch (...) {  // out of memory: the file may be fine, so it is left alone
    return {FileState::unreadable, {}};
  }
}

bool save_unlocked(const fs::path& path, const AchievementSet& ids, AchievementSet* stored,
                   std::optional<fs::path>* set_aside_as) noexcept {
  try {
    AchievementSet all;
    const JsonUpdate update = update_json_file(path, read_unlocked_json, [&](JsonRead& file) -> std::optional<Json> {
      const Json elements = file.state == FileState::ok ? std::move(file.value) : Json::array();
      all = ids_in(elements);
      all.insert(ids.begin(), ids.end());
      Json array = Json::array();
      for (const std::string& id : all) array.push_back(id);  // the set is already in ascending order
      for (const Json& element : elements) {
        if (!element.is_string()) array.push_back(element);  // kept as read, after the ids
      }
      return array;
    });
    if (!update.stored()) return false;  // kept by the caller and tried later
    if (set_aside_as != nullptr) *set_aside_as = update.set_aside_as;
    if (stored != nullptr) *stored = std::move(all);
    return true;
  } catch (...) {  // out of memory
    return false;
  }
}

bool unlock(std::string_view id, AchievementSet& ids) { return ids.emplace(id).second; }

std::string unlock_announcement(const AchievementDefinition& definition) {
  return "¡Logro desbloqueado! " + std::string(definition.name) + ": " + std::string(definition.description);
}

std::string achievements_report(const AchievementSet& ids, bool file_unreadable, bool file_damaged) {
  if (!file_unreadable && !file_damaged) return achievements_report(ids);
  std::string text(file_unreadable ? ACHIEVEMENTS_UNREADABLE_TEXT : ACHIEVEMENTS_DAMAGED_TEXT);
  for (const std::string& id : ids) {
    // Those earned in this run are still told.
    if (get_definition(id) != nullptr) return text + " " + achievements_report(ids);
  }
  return text;
}

std::string achievements_report(const AchievementSet& ids) {
  std::string names;
  std::size_t count = 0;
  for (const std::string& id : ids) {
    const AchievementDefinition* definition = get_definition(id);
    if (definition == nullptr) continue;
    if (count++ > 0) names += ", ";
    names += definition->name;
  }
  const std::string total = std::to_string(DEFINITIONS.size());
  if (count == 0) return "Todavía no desbloqueaste ningún logro. Hay " + total + " en total.";
  return "Desbloqueaste " + std::to_string(count) + " de " + total + " logros: " + names + ".";
}

}  // namespace brivelo

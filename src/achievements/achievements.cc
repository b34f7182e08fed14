#include "achievements/achievements.h"

#include <map>

#include "paths/json_file.h"
#include "paths/paths.h"

namespace brivelo {

namespace fs = std::filesystem;

namespace {

struct UnlockedRead {
  FileState state = FileState::missing;
  AchievementSet ids;
};

// The ids with the state of their file; anything but an array of strings is unusable.
UnlockedRead read_unlocked(const fs::path& path) noexcept {
  try {
    const JsonRead read = read_json_file(path);
    if (read.state != FileState::ok) return {read.state, {}};
    if (!read.value.is_array()) return {FileState::unusable, {}};
    AchievementSet ids;
    for (const Json& element : read.value) {
      if (!element.is_string()) return {FileState::unusable, {}};
      ids.insert(element.get<std::string>());
    }
    return {FileState::ok, std::move(ids)};
  } catch (...) {  // out of memory
    return {FileState::unusable, {}};
  }
}

}  // namespace

fs::path achievements_path() { return data_dir() / ACHIEVEMENTS_FILE_NAME; }

const AchievementDefinition* get_definition(std::string_view id) {
  static const std::map<std::string_view, const AchievementDefinition*> BY_ID = [] {
    std::map<std::string_view, const AchievementDefinition*> by_id;
    for (const AchievementDefinition& definition : DEFINITIONS) by_id.emplace(definition.id, &definition);
    return by_id;
  }();
  const auto found = BY_ID.find(id);
  return found == BY_ID.end() ? nullptr : found->second;
}

AchievementSet load_unlocked(const fs::path& path) noexcept { return read_unlocked(path).ids; }

bool save_unlocked(const fs::path& path, const AchievementSet& ids) noexcept {
  try {
    const bool unusable = read_unlocked(path).state == FileState::unusable;
    Json array = Json::array();
    for (const std::string& id : ids) array.push_back(id);  // the set is already in ascending order
    return replace_file(path, json_text(array), unusable);
  } catch (...) {  // out of memory
    return false;
  }
}

bool unlock(std::string_view id, AchievementSet& ids) { return ids.emplace(id).second; }

std::string unlock_announcement(const AchievementDefinition& definition) {
  return "¡Logro desbloqueado! " + std::string(definition.name) + ": " + std::string(definition.description);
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

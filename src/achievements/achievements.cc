#include "achievements/achievements.h"

#include <map>

#include "paths/json_file.h"
#include "paths/data_location.h"
#include "paths/folder_lock.h"

namespace brivelo {

namespace fs = std::filesystem;

namespace {

struct UnlockedRead {
  FileState state = FileState::missing;
  Json elements = Json::array();  // the file's array as read, every element kept
  AchievementSet ids;             // its string elements
};

// The ids with the state of their file. Only a file that is not JSON or not an array is
// damaged; elements that are not strings stay in `elements` and are left out of `ids`.
UnlockedRead read_unlocked(const fs::path& path) noexcept {
  try {
    JsonRead read = read_json_file(path);
    if (read.state != FileState::ok) return {read.state, Json::array(), {}};
    if (!read.value.is_array()) return {FileState::damaged, Json::array(), {}};
    UnlockedRead result{FileState::ok, std::move(read.value), {}};
    for (const Json& element : result.elements) {
      if (element.is_string()) result.ids.insert(element.get<std::string>());
    }
    return result;
  } catch (...) {  // out of memory: the file may be fine, so it is left alone
    return {FileState::unreadable, Json::array(), {}};
  }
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

AchievementSet load_unlocked(const fs::path& path) noexcept { return read_unlocked(path).ids; }

AchievementsFile read_achievements_file(const fs::path& path) noexcept {
  UnlockedRead read = read_unlocked(path);
  return {read.state, std::move(read.ids)};
}

bool save_unlocked(const fs::path& path, const AchievementSet& ids, AchievementSet* stored,
                   std::optional<fs::path>* set_aside_as) noexcept {
  try {
    // Another copy of the game may have stored achievements since this one read the file: the
    // lock keeps the read, the union and the write together.
    const FolderLock lock(path.parent_path());
    if (!lock.held()) return false;  // never written without the lock: kept and tried later
    UnlockedRead read = read_unlocked(path);
    // A file that cannot be read now may hold achievements earned long ago: never replaced.
    if (read.state == FileState::unreadable) return false;
    AchievementSet all = std::move(read.ids);
    all.insert(ids.begin(), ids.end());
    Json array = Json::array();
    for (const std::string& id : all) array.push_back(id);  // the set is already in ascending order
    for (const Json& element : read.elements) {
      if (!element.is_string()) array.push_back(element);  // kept as read, after the ids
    }
    if (!replace_file(path, json_text(array), read.state == FileState::damaged, set_aside_as)) return false;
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

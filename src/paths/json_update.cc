#include "paths/json_update.h"

#include <utility>

#include "paths/folder_lock.h"

namespace brivelo {

namespace fs = std::filesystem;

JsonRead read_json_file_shaped(const fs::path& path, bool (*shape)(const Json&)) noexcept {
  try {
    JsonRead read = read_json_file(path);
    if (read.state == FileState::ok && !shape(read.value)) return {FileState::damaged, nullptr, false};
    return read;
  } catch (...) {  // out of memory: the file may be fine, so it is left alone
    return {FileState::unreadable, nullptr, false};
  }
}

JsonUpdate update_json_file(const fs::path& path, const JsonFileReader& read, const JsonMerge& merge) noexcept {
  JsonUpdate update;
  try {
    // Another copy of the game may have stored something since this one last read the file:
    // the lock keeps the read, the merge and the write together.
    const FolderLock lock(path.parent_path());
    if (!lock.held()) return update;  // never written without the lock
    update.outcome = UpdateOutcome::not_replaced;
    JsonRead file = read(path);
    update.state = file.state;
    // A file that cannot be read now may hold everything the player earned: never replaced.
    if (file.state == FileState::unreadable) {
      update.outcome = UpdateOutcome::unreadable;
      return update;
    }
    const std::optional<Json> merged = merge(file);
    if (!merged) {
      update.outcome = UpdateOutcome::nothing;
      return update;
    }
    std::optional<fs::path> aside;
    if (replace_file(path, json_text(*merged), update.state == FileState::damaged, &aside)) {
      update.outcome = UpdateOutcome::stored;
      update.set_aside_as = std::move(aside);
    }
  } catch (...) {  // out of memory, or thrown by the merge: left as it was
  }
  return update;
}

}  // namespace brivelo

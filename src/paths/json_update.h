// The one save transaction of the game's JSON data files (rounds, achievements, settings, games
// with friends): under the folder's lock, the file is read again, what this copy stores is
// merged with what the file holds now, and the file is replaced in one step, a damaged file
// being set aside first. Each file brings its own reader (what counts as damaged) and its own
// merge; the refusals are the same for all of them.
// Called from the UI thread (or a save's own thread, one save at a time) and from tests; keeps
// no state.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "paths/json_file.h"

namespace brivelo {

// Reads a data file with its own sense of damaged (for example "not an array"). Never throws.
using JsonFileReader = std::function<JsonRead(const std::filesystem::path&)>;

// read_json_file, with a value that `shape` refuses counted as damaged (its value then null),
// and running out of memory counted as unreadable (the file may be fine). Never throws.
JsonRead read_json_file_shaped(const std::filesystem::path& path, bool (*shape)(const Json&)) noexcept;

// Gives the value to write from the file as read under the lock: state ok (value of the
// file's shape), missing or damaged (value null), never unreadable. The read may be moved
// from. Nothing means there is nothing to write. An exception counts as a failed save.
using JsonMerge = std::function<std::optional<Json>(JsonRead& file)>;

enum class UpdateOutcome : unsigned char {
  stored,        // the merged value is in the file
  not_locked,    // the folder's lock could not be taken (read-only or missing folder, a stuck
                 // copy of the game): nothing read, nothing written
  unreadable,    // the file is there but cannot be read now: never replaced
  nothing,       // the merge gave nothing to write
  not_replaced,  // writing failed (full disk, file-size limit...) or the merge threw: the file
                 // is left exactly as it was, nothing set aside
};

struct JsonUpdate {
  UpdateOutcome outcome = UpdateOutcome::not_locked;
  FileState state = FileState::missing;  // the file as read under the lock (missing if not locked)
  std::optional<std::filesystem::path> set_aside_as;  // where a damaged file went, when stored
  bool stored() const { return outcome == UpdateOutcome::stored; }
};

// One save of the data file at path: takes the folder's lock (FolderLock), reads the file
// with `read`, refuses an unreadable file, hands the read to `merge`, and replaces the file
// with json_text of the merged value, setting a damaged file aside as "<path>.corrupt-<time>".
// On any outcome but stored the file is left exactly as it was, so the caller keeps what it had
// to store and tries again later. Never throws.
JsonUpdate update_json_file(const std::filesystem::path& path, const JsonFileReader& read,
                            const JsonMerge& merge) noexcept;

}  // namespace brivelo

// An exclusive lock on a data folder, held while a data file is read again, merged and
// replaced, so that two copies of the game saving at once take turns and neither erases what
// the other stored. The lock is flock(2) on the file ".brivelo.lock" in the folder; the file is
// removed when the lock is released, so nothing is left beside the data files.
// Used from the UI thread (and from tests, across processes); one lock object per save.
#pragma once

#include <filesystem>

namespace brivelo {

inline constexpr const char* LOCK_FILE_NAME = ".brivelo.lock";

class FolderLock {
 public:
  // Waits until this process holds the folder's lock, for about one second at most. When the
  // lock file cannot be made or opened (a read-only or missing folder), or another holder
  // keeps it for the whole wait (a stuck copy of the game), the lock is not held: held() is
  // false, and the save does not happen (it fails, and the caller keeps what it had to store
  // and tries again later). A data file is never written without the lock. Never throws.
  explicit FolderLock(const std::filesystem::path& dir) noexcept;
  // Removes the lock file and releases the lock.
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  bool held() const { return _fd >= 0; }

 private:
  std::filesystem::path _file;
  int _fd = -1;
};

}  // namespace brivelo

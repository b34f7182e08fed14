#include "paths/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace brivelo {

namespace {

// A copy that finds the file gone or replaced after waiting for the lock took the lock of a
// file its holder has just removed; it tries again on the file now at the path. The bound only
// keeps a folder whose lock file is replaced endlessly from hanging the game.
constexpr int MAX_LOCK_ATTEMPTS = 1000;

// A save holds the lock for a few milliseconds. A copy that holds it far longer is stuck
// (stopped, or frozen on a dying disk): after this many tries, 5 ms apart (about 1 s), the
// save fails rather than freeze the game; what it had to store is kept and tried again at the
// next save.
constexpr int MAX_WAIT_TRIES = 200;
constexpr useconds_t WAIT_STEP_US = 5000;

// 0 once the lock is held; -1 on an error or when it stayed taken for the whole wait.
int flock_waiting(int fd) {
  for (int tries = 0; tries < MAX_WAIT_TRIES; ++tries) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno != EWOULDBLOCK && errno != EINTR) return -1;
    ::usleep(WAIT_STEP_US);
  }
  return -1;
}

// True when fd is still the file at path (same device and inode).
bool still_at_path(int fd, const char* path) {
  struct stat opened {};
  struct stat named {};
  if (::fstat(fd, &opened) != 0 || ::stat(path, &named) != 0) return false;
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

FolderLock::FolderLock(const std::filesystem::path& dir) noexcept {
  try {
    _file = dir / LOCK_FILE_NAME;
  } catch (...) {  // out of memory building the name
    return;
  }
  for (int attempt = 0; attempt < MAX_LOCK_ATTEMPTS; ++attempt) {
    const int fd = ::open(_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    if (flock_waiting(fd) != 0) {
      ::close(fd);
      return;
    }
    if (still_at_path(fd, _file.c_str())) {
      _fd = fd;
      return;
    }
    ::close(fd);
  }
}

FolderLock::~FolderLock() {
  if (_fd < 0) return;
  // Removed while still held: a copy waiting on this file sees it gone and opens a new one.
  ::unlink(_file.c_str());
  ::close(_fd);
}

}  // namespace brivelo

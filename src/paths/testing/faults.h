// Tests only: the faults a data file's save meets on a player's machine, made on purpose: a
// disk that refuses the write part way (a file-size limit in a child process, as a full disk
// refuses it), and another copy of the game holding the folder's lock. Header-only; used on
// the test's thread.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "paths/folder_lock.h"

namespace brivelo::testing {

// Runs work() in a child whose writes fail (EFBIG, not a signal) past `bytes` of any file, as
// a full disk makes them fail; gives work's result, or -1 when the child did not exit normally.
inline int run_with_file_size_limit(rlim_t bytes, const std::function<int()>& work) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(123);
    ::_exit(work());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Another copy of the game holding dir's lock (a child process) from construction until
// destruction, which lets go and waits for it.
class LockHeldElsewhere {
 public:
  explicit LockHeldElsewhere(const std::filesystem::path& dir) {
    int held[2];
    if (::pipe(held) != 0 || ::pipe(_release) != 0) return;
    _child = ::fork();
    if (_child == 0) {
      const FolderLock lock(dir);
      if (::write(held[1], lock.held() ? "y" : "n", 1) != 1) ::_exit(2);
      char byte = 0;
      if (::read(_release[0], &byte, 1) < 0) ::_exit(3);
      ::_exit(0);
    }
    char answer = 0;
    _held = _child > 0 && ::read(held[0], &answer, 1) == 1 && answer == 'y';
    ::close(held[0]);
    ::close(held[1]);
  }
  ~LockHeldElsewhere() {
    if (_child <= 0) return;
    if (::write(_release[1], "g", 1) != 1) ::kill(_child, SIGKILL);
    int status = 0;
    ::waitpid(_child, &status, 0);
    ::close(_release[0]);
    ::close(_release[1]);
  }
  LockHeldElsewhere(const LockHeldElsewhere&) = delete;
  LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;

  // The child took the lock.
  bool held() const { return _held; }

 private:
  int _release[2] = {-1, -1};
  pid_t _child = -1;
  bool _held = false;
};

}  // namespace brivelo::testing

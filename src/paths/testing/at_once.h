// Tests only: runs work in several child processes that all start at the same moment, for
// checking that copies of the game saving into one folder at once lose nothing.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace brivelo::testing {

// Forks `count` children; each waits until all are forked, then runs work(index) and exits with
// its result (0 = success). Returns each child's wait status, in index order; a failed pipe or
// fork gives an empty list.
inline std::vector<int> run_in_processes_at_once(int count, const std::function<int(int)>& work) {
  int go[2];
  if (::pipe(go) != 0) return {};
  std::vector<pid_t> children;
  for (int index = 0; index < count; ++index) {
    const pid_t child = ::fork();
    if (child < 0) break;
    if (child == 0) {
      ::close(go[1]);
      char byte = 0;
      if (::read(go[0], &byte, 1) != 0) ::_exit(4);  // every child starts when the pipe closes
      ::_exit(work(index));
    }
    children.push_back(child);
  }
  ::close(go[0]);
  ::close(go[1]);
  std::vector<int> statuses;
  for (const pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    statuses.push_back(status);
  }
  if (static_cast<int>(children.size()) != count) return {};
  return statuses;
}

// True when the wait status says the child exited normally with 0.
inline bool exited_cleanly(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

}  // namespace brivelo::testing

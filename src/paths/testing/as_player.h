// Tests only: runs work in a child process the way a player's game meets its files. As root
// (CI runs as root) the child drops to the unprivileged user "nobody", since root reads files
// of mode 000 that a player cannot; otherwise it keeps the tester's own user. Also a child that
// can open no more files (EMFILE), which works for root too.
#pragma once

#include <grp.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace brivelo::testing {

inline constexpr uid_t NOBODY = 65534;

// The user the player's child runs as.
inline uid_t player_uid() { return ::geteuid() == 0 ? NOBODY : ::geteuid(); }

// Makes everything under path the player's (root only; a no-op otherwise).
inline void give_to_player(const std::filesystem::path& path) {
  if (::geteuid() != 0) return;
  std::error_code error;
  ::chown(path.c_str(), NOBODY, NOBODY);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path, error)) {
    ::lchown(entry.path().c_str(), NOBODY, NOBODY);
  }
}

// Runs work() in a child as the player; gives its exit status (work's result), or -1.
inline int run_as_player(const std::function<int()>& work) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (::geteuid() == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) ::_exit(120);
    }
    ::_exit(work());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Runs work() in a child that cannot open one more file (every open fails with EMFILE).
inline int run_without_free_files(const std::function<int()>& work) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    const int lowest_free = ::dup(0);
    if (lowest_free < 0) ::_exit(121);
    ::close(lowest_free);
    const rlimit limit{static_cast<rlim_t>(lowest_free), static_cast<rlim_t>(lowest_free)};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(122);
    ::_exit(work());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace brivelo::testing

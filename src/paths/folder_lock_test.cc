#include "paths/folder_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "paths/testing/scratch_dir.h"

namespace brivelo {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::write_bytes;

// Reads one byte from fd; false at end of file or on error.
bool read_byte(int fd) {
  char byte = 0;
  return ::read(fd, &byte, 1) == 1;
}

TEST(FolderLockTest, AnotherProcessWaitsUntilTheHolderLetsGo) {
  ScratchDir dir;
  int held[2];     // child -> parent: the child holds the lock
  int release[2];  // parent -> child: let go now
  ASSERT_EQ(::pipe(held), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const FolderLock lock(dir.path());
    const char byte = lock.held() ? 'y' : 'n';
    if (::write(held[1], &byte, 1) != 1) ::_exit(2);
    read_byte(release[0]);
    ::_exit(0);  // the lock goes with the process
  }
  char answer = 0;
  ASSERT_EQ(::read(held[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');

  std::atomic<bool> got{false};
  std::thread waiter([&] {
    const FolderLock lock(dir.path());
    got = lock.held();
  });
  // However long it is given, the waiter cannot take the lock while the child holds it.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(got.load());
  ASSERT_EQ(::write(release[1], "g", 1), 1);
  waiter.join();
  EXPECT_TRUE(got.load());
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A copy of the game stuck while it holds the lock (here: a process that never lets go)
// does not freeze the other one: its save goes on without the lock.
TEST(FolderLockTest, AHolderThatNeverLetsGoIsNotWaitedForEver) {
  ScratchDir dir;
  int held[2];
  int release[2];
  ASSERT_EQ(::pipe(held), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const FolderLock lock(dir.path());
    if (::write(held[1], lock.held() ? "y" : "n", 1) != 1) ::_exit(2);
    read_byte(release[0]);
    ::_exit(0);
  }
  char answer = 0;
  ASSERT_EQ(::read(held[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');
  {
    const FolderLock lock(dir.path());
    EXPECT_FALSE(lock.held());
  }
  EXPECT_TRUE(fs::exists(dir / LOCK_FILE_NAME)) << "the holder's lock file is left to the holder";
  ASSERT_EQ(::write(release[1], "g", 1), 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(FolderLockTest, ReleasedLockLeavesNothingBehind) {
  ScratchDir dir;
  {
    const FolderLock lock(dir.path());
    EXPECT_TRUE(lock.held());
    EXPECT_TRUE(fs::exists(dir / LOCK_FILE_NAME));
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
  {
    const FolderLock again(dir.path());  // taken again after the file went away
    EXPECT_TRUE(again.held());
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(FolderLockTest, FolderThatCannotHoldALockGivesNone) {
  ScratchDir dir;
  write_bytes(dir / "plain", "x");
  for (const fs::path& where : {dir / "plain", dir / "absent"}) {
    SCOPED_TRACE(where.string());
    const FolderLock lock(where);
    EXPECT_FALSE(lock.held());
  }
  EXPECT_FALSE(fs::exists(dir / "absent"));
}

// Many processes incrementing a counter file under the lock: no increment is lost.
TEST(FolderLockTest, CountersIncrementedUnderTheLockLoseNothing) {
  ScratchDir dir;
  const fs::path counter = dir / "counter";
  write_bytes(counter, "0");
  constexpr int PROCESSES = 4;
  constexpr int INCREMENTS = 200;
  std::vector<pid_t> children;
  for (int p = 0; p < PROCESSES; ++p) {
    const pid_t child = ::fork();
    if (child == 0) {
      for (int i = 0; i < INCREMENTS; ++i) {
        const FolderLock lock(dir.path());
        if (!lock.held()) ::_exit(3);
        const int value = std::stoi(testing::read_bytes(counter));
        write_bytes(counter, std::to_string(value + 1));
      }
      ::_exit(0);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_EQ(testing::read_bytes(counter), std::to_string(PROCESSES * INCREMENTS));
  EXPECT_FALSE(fs::exists(dir / LOCK_FILE_NAME));
}

}  // namespace
}  // namespace brivelo

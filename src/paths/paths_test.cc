/*
 * Checks the location functions both in the test's own process and in a separate probe program,
 * whose printed lines are compared with text built from a known folder. The in-process checks need
 * the test binary to sit in PATHS_TEST_DIR. The child runs vary the working directory, the links
 * used to start the probe and the place of the binary itself.
 */
#include "paths/paths.h"

#include "paths/testing/scratch_dir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace brivelo {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// Runs program (as given, possibly relative) with working directory cwd; gives its output.
std::string run_in(const fs::path& cwd, const std::string& program) {
  int out[2];
  if (::pipe(out) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    // Changing folder before execl makes a relative program path resolve against cwd.
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  char buffer[4096];
  // read gives 0 only once every write end is closed, hence the parent's own close above.
  ssize_t got = 0;
  while ((got = ::read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // The marker makes the comparison fail even if the printed text was right.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text += "<probe failed>";
  return text;
}

// For base /a this gives /a, /a/sounds and /a, each ending in a newline, in the probe's printing
// order.
std::string expected_lines(const fs::path& base) {
  return base.string() + "\n" + (base / "sounds").string() + "\n" + base.string() + "\n";
}

// Resolved up front, so its parent folder can be compared as text with the probe's link-free
// output.
const fs::path PROBE = fs::canonical(PATHS_PROBE);

TEST(PathsTest, LocationsAreBesideTheRunningExecutable) {
  const fs::path expected = fs::canonical(PATHS_TEST_DIR);
  EXPECT_EQ(base_dir(), expected);
  EXPECT_TRUE(base_dir().is_absolute());
  EXPECT_EQ(sound_dir(), expected / "sounds");
  EXPECT_EQ(data_dir(), expected);
}

TEST(PathsTest, WorkingDirectoryPlaysNoPart) {
  ScratchDir elsewhere;
  const fs::path before = base_dir();
  const fs::path old_cwd = fs::current_path();
  fs::current_path(elsewhere.path());
  const fs::path during = base_dir();
  fs::current_path(old_cwd);
  EXPECT_EQ(during, before);

  // Another process started from another folder, by absolute and by relative path.
  const fs::path relative = fs::relative(PROBE, elsewhere.path());
  ASSERT_TRUE(relative.is_relative());
  EXPECT_EQ(run_in(elsewhere.path(), PROBE.string()), expected_lines(PROBE.parent_path()));
  EXPECT_EQ(run_in(elsewhere.path(), relative.string()), expected_lines(PROBE.parent_path()));
}

TEST(PathsTest, SymbolicLinksLeadToTheRealExecutable) {
  ScratchDir scratch;
  fs::create_symlink(PROBE, scratch.path() / "brivelo");            // link to the file
  fs::create_directory_symlink(PROBE.parent_path(), scratch.path() / "game");  // link to its folder
  fs::create_symlink(scratch.path() / "brivelo", scratch.path() / "chain");    // link to a link

  const std::string real = expected_lines(PROBE.parent_path());
  EXPECT_EQ(run_in(scratch.path(), "./brivelo"), real);
  EXPECT_EQ(run_in(scratch.path(), "./chain"), real);
  // Here the link is in the folder part of the path, not its last name.
  EXPECT_EQ(run_in(fs::temp_directory_path(), (scratch.path() / "game" / PROBE.filename()).string()), real);
}

// Unlike a link, a copy is a file of its own, so /proc/self/exe leads to the scratch folder.
TEST(PathsTest, CopiedExecutableUsesItsNewFolder) {
  ScratchDir scratch;
  fs::copy_file(PROBE, scratch.path() / "brivelo");
  EXPECT_EQ(run_in(fs::temp_directory_path(), (scratch.path() / "brivelo").string()),
            expected_lines(scratch.path()));
}

}  // namespace
}  // namespace brivelo

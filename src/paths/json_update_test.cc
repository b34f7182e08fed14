/*
 * Checks the save transaction on real files in scratch folders: the bytes left in the file, what
 * was set aside and the outcome the caller gets. The saves read through read_array, so a data file
 * here counts as damaged when it is not a JSON array. A recording merge shows which state and
 * value the transaction handed over, while a held lock, file modes, a file-size limit and a merge
 * that declines or throws provoke the refusals. Saves that need another user, a limit or rivals
 * run in forked children, which report back through their exit status.
 */
#include "paths/json_update.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "paths/folder_lock.h"
#include "paths/testing/as_player.h"
#include "paths/testing/at_once.h"
#include "paths/testing/faults.h"
#include "paths/testing/scratch_dir.h"

namespace brivelo {
namespace {

namespace fs = std::filesystem;
using testing::corrupt_copies;
using testing::read_bytes;
using testing::ScratchDir;
using testing::write_bytes;

bool is_array(const Json& value) { return value.is_array(); }
// Text that parses but is no array, such as {"a": 1}, comes back as damaged with a null value,
// just like text that does not parse.
JsonRead read_array(const fs::path& path) { return read_json_file_shaped(path, is_array); }

// A merge that appends "new" to what the file holds and records what it was handed.
struct AppendNew {
  int calls = 0;
  // Starts at the one state a merge is never handed, so a merge that did not run cannot match an
  // expected state by chance.
  FileState seen = FileState::unreadable;
  Json value_seen;
  // The returned function writes through this, so the AppendNew must outlive it; the counts stay
  // readable here however often the function itself is copied.
  JsonMerge merge() {
    return [this](JsonRead& file) -> std::optional<Json> {
      ++calls;
      seen = file.state;
      value_seen = file.value;
      // Only an ok read carries an array to extend; a missing or damaged file starts from an empty
      // one, giving just ["new"].
      Json array = file.state == FileState::ok ? file.value : Json::array();
      array.push_back("new");
      return array;
    };
  }
};

// ---- The file's states, as the merge sees them and as the file is left ----------------------

struct StateCase {
  const char* name;
  std::optional<std::string> before;  // nothing: no file
  FileState seen;                     // the state handed to the merge
  std::string after;                  // the file's bytes after the save
  // Holds the contents of the expected set-aside copies, not their names, which contain a time.
  std::vector<std::string> set_aside;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// message.
void PrintTo(const StateCase& c, std::ostream* out) { *out << c.name; }

class UpdateStatesTest : public ::testing::TestWithParam<StateCase> {};

TEST_P(UpdateStatesTest, MergedWrittenAndDamagedSetAside) {
  const StateCase& c = GetParam();
  ScratchDir dir;
  const fs::path path = dir / "data.json";
  if (c.before) write_bytes(path, *c.before);
  AppendNew merge;
  const JsonUpdate update = update_json_file(path, read_array, merge.merge());
  EXPECT_EQ(update.outcome, UpdateOutcome::stored);
  EXPECT_EQ(update.state, c.seen);
  EXPECT_EQ(merge.calls, 1);
  EXPECT_EQ(merge.seen, c.seen);
  // The ok case needs no check here: the old element has to appear in the bytes compared below.
  if (c.seen != FileState::ok) {
    EXPECT_TRUE(merge.value_seen.is_null()) << merge.value_seen.dump();
  }
  EXPECT_EQ(read_bytes(path), c.after);
  EXPECT_EQ(corrupt_copies(dir.path()), c.set_aside);
  EXPECT_EQ(update.set_aside_as.has_value(), !c.set_aside.empty());
  if (update.set_aside_as) {
    EXPECT_EQ(read_bytes(*update.set_aside_as), c.set_aside.front());
  }
  EXPECT_FALSE(fs::exists(dir / LOCK_FILE_NAME)) << "the lock is released";
}

// The expected bytes fix json_text's layout too: two-space indent and no final newline, so ["old"]
// becomes a four-line array. The wrong_shape text is valid JSON and turns damaged only through
// is_array. Names become part of the test names, hence letters and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateStatesTest,
    ::testing::Values(StateCase{"missing", std::nullopt, FileState::missing, "[\n  \"new\"\n]", {}},
                      StateCase{"ok", "[\"old\"]", FileState::ok, "[\n  \"old\",\n  \"new\"\n]", {}},
                      StateCase{"not_json", "[\"old\"", FileState::damaged, "[\n  \"new\"\n]", {"[\"old\""}},
                      StateCase{"wrong_shape", "{\"a\": 1}", FileState::damaged, "[\n  \"new\"\n]", {"{\"a\": 1}"}},
                      StateCase{"not_utf8", "[\"\xff\"]", FileState::damaged, "[\n  \"new\"\n]", {"[\"\xff\"]"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Refusals: the file is left exactly as it was, and nothing is set aside ------------------

// A copy of the game that holds the folder's lock for the whole wait (another process).
TEST(UpdateJsonFileTest, ALockHeldByAnotherCopyWritesNothing) {
  ScratchDir dir;
  const fs::path path = dir / "data.json";
  // Damaged on purpose: a save that went ahead without the lock would replace these bytes and
  // leave a set-aside copy, and both are checked below.
  write_bytes(path, "broken");
  AppendNew merge;
  JsonUpdate update;
  {
    // The inner block ends the other process, and with it the lock, before the checks run.
    const testing::LockHeldElsewhere other(dir.path());
    ASSERT_TRUE(other.held());
    update = update_json_file(path, read_array, merge.merge());
  }
  EXPECT_EQ(update.outcome, UpdateOutcome::not_locked);
  EXPECT_EQ(merge.calls, 0) << "nothing is read without the lock";
  EXPECT_EQ(read_bytes(path), "broken");
  EXPECT_TRUE(corrupt_copies(dir.path()).empty());
}

// Run as the player: root reads a file of mode 000 and writes a read-only folder. The merge is
// never reached, and the file keeps its bytes and its mode.
TEST(UpdateJsonFileTest, WhatThePlayerCannotReadOrWriteIsLeftAlone) {
  struct Case {
    const char* name;
    mode_t file_mode;
    mode_t folder_mode;
    UpdateOutcome outcome;
  };
  // The first folder is writable, so the lock is taken and the read then fails; in the second the
  // lock itself fails, before the readable file is looked at.
  for (const Case& c : {Case{"file of mode 000", 0, 0755, UpdateOutcome::unreadable},
                        Case{"read-only folder", 0644, 0555, UpdateOutcome::not_locked}}) {
    ScratchDir dir;
    const fs::path path = dir / "data.json";
    write_bytes(path, "[\"earned\"]");
    // When the tests run as root, the child must own the file and folder for the owner bits set
    // next to apply to it.
    testing::give_to_player(dir.path());
    ASSERT_EQ(::chmod(path.c_str(), c.file_mode), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), c.folder_mode), 0);
    const int outcome = testing::run_as_player([&path] {
      AppendNew merge;
      const JsonUpdate update = update_json_file(path, read_array, merge.merge());
      // The child's memory is lost when it exits, so the merge count is judged here; 100 lies
      // outside the outcomes' values, 0 to 4.
      return merge.calls == 0 ? static_cast<int>(update.outcome) : 100;
    });
    EXPECT_EQ(outcome, static_cast<int>(c.outcome)) << c.name << " (100: merged)";
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.file_mode) << c.name;
    // The modes are opened up again only after the file's mode has been checked, so that a tester
    // who is not root can read the bytes.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(read_bytes(path), "[\"earned\"]") << c.name;
    EXPECT_TRUE(corrupt_copies(dir.path()).empty()) << c.name;
  }
}

// A full disk, as the writer meets it: the write fails part way (here at the file-size limit).
TEST(UpdateJsonFileTest, AWriteThatFailsLeavesTheFileAndSetsNothingAside) {
  // The damaged start shows that a failed write does not leave the file moved aside.
  for (const std::string before : {"[\"old\"]", "damaged"}) {
    ScratchDir dir;
    const fs::path path = dir / "data.json";
    write_bytes(path, before);
    const int outcome = testing::run_with_file_size_limit(4096, [&path] {
      const JsonUpdate update = update_json_file(path, read_array, [](JsonRead&) -> std::optional<Json> {
        // Over 100000 bytes of text against a limit of 4096, so the write cannot complete.
        return Json::array({std::string(100000, 'x')});
      });
      return static_cast<int>(update.outcome);
    });
    EXPECT_EQ(outcome, static_cast<int>(UpdateOutcome::not_replaced)) << before;
    EXPECT_EQ(read_bytes(path), before);
    EXPECT_TRUE(corrupt_copies(dir.path()).empty()) << before;
  }
}

TEST(UpdateJsonFileTest, AMergeWithNothingToWriteOrThatThrowsLeavesTheFile) {
  struct Case {
    const char* name;
    JsonMerge merge;
    UpdateOutcome outcome;
  };
  // Both cases start from a damaged file, which must stay in place. The throw ends as not_replaced
  // because that outcome is set once the lock is held, before the merge runs.
  const std::vector<Case> cases = {
      {"nothing", [](JsonRead&) -> std::optional<Json> { return std::nullopt; }, UpdateOutcome::nothing},
      {"throws", [](JsonRead&) -> std::optional<Json> { throw std::bad_alloc(); }, UpdateOutcome::not_replaced},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const fs::path path = dir / "data.json";
    write_bytes(path, "damaged");
    const JsonUpdate update = update_json_file(path, read_array, c.merge);
    EXPECT_EQ(update.outcome, c.outcome) << c.name;
    EXPECT_FALSE(update.stored()) << c.name;
    EXPECT_EQ(read_bytes(path), "damaged") << c.name;
    EXPECT_TRUE(corrupt_copies(dir.path()).empty()) << c.name;
    EXPECT_FALSE(fs::exists(dir / LOCK_FILE_NAME)) << c.name;
  }
}

// Two copies of the game saving into one folder at once: each merge sees the other's save.
TEST(UpdateJsonFileTest, CopiesSavingAtOnceLoseNothing) {
  ScratchDir dir;
  const fs::path path = dir / "data.json";
  constexpr int COPIES = 6;
  const std::vector<int> statuses = testing::run_in_processes_at_once(COPIES, [&path](int index) {
    // Without the lock around read and write, two children could both read [0] and write [0, 1]
    // and [0, 2], losing one index.
    const JsonUpdate update = update_json_file(path, read_array, [index](JsonRead& file) -> std::optional<Json> {
      Json array = file.state == FileState::ok ? file.value : Json::array();
      array.push_back(index);
      return array;
    });
    return update.stored() ? 0 : 1;
  });
  // A failed pipe or fork gives an empty list, which the loop below would pass without checking
  // anything.
  ASSERT_EQ(statuses.size(), static_cast<std::size_t>(COPIES));
  for (const int status : statuses) EXPECT_TRUE(testing::exited_cleanly(status)) << status;
  const JsonRead read = read_json_file(path);
  ASSERT_EQ(read.state, FileState::ok);
  std::vector<int> stored = read.value.get<std::vector<int>>();
  // The order in the file is the order in which the children got the lock, which varies from run
  // to run.
  std::sort(stored.begin(), stored.end());
  // Lists the indexes 0 to COPIES - 1, so it has to change along with COPIES.
  EXPECT_EQ(stored, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(ReadJsonFileShapedTest, AValueOfAnotherShapeIsDamaged) {
  ScratchDir dir;
  struct Case {
    std::optional<std::string> bytes;
    FileState state;
    Json value;
  };
  // The shape is asked only about a read that is ok, so a missing file stays missing; {} and 3
  // parse but are refused, and [1 does not parse.
  const std::vector<Case> cases = {
      {std::nullopt, FileState::missing, nullptr},
      {"[1]", FileState::ok, Json::array({1})},
      {"{}", FileState::damaged, nullptr},
      {"3", FileState::damaged, nullptr},
      {"[1", FileState::damaged, nullptr},
  };
  for (const Case& c : cases) {
    const fs::path path = dir / "case.json";
    // The cases share one file name, so the previous case's file must go or a case without bytes
    // would read it.
    fs::remove(path);
    if (c.bytes) write_bytes(path, *c.bytes);
    const JsonRead read = read_array(path);
    EXPECT_EQ(read.state, c.state) << c.bytes.value_or("(none)");
    EXPECT_EQ(read.value, c.value) << c.bytes.value_or("(none)");
  }
}

}  // namespace
}  // namespace brivelo

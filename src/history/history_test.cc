/*
 * Checks how rounds are stored in one JSON history file, read back, capped and turned into the
 * Spanish report text. The file tests write raw bytes or call save_round, then compare the bytes
 * on disk with what load_history or read_history_file returns; Python's JSON output serves as the
 * reference layout. Damaged, unreadable and oversized files, failed or killed saves and two
 * processes saving at once are covered too. round_on gives its records one fixed date, so rounds
 * saved one after another land in saving order unless a test changes the date. The tests of pure
 * functions work on histories built in memory.
 */
#include "history/history.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <limits>
#include <vector>

#include "paths/folder_lock.h"
#include "paths/testing/as_player.h"
#include "paths/testing/at_once.h"
#include "paths/testing/python_oracle.h"
#include "paths/testing/scratch_dir.h"

namespace brivelo {
namespace {

namespace fs = std::filesystem;
using testing::python_json_dumps;
using testing::corrupt_copies;
using testing::read_bytes;
using testing::ScratchDir;
using testing::write_bytes;

// The score against par is derived, so a record agrees with itself: 27 strokes with the default
// par of 23 give diff 4. as_read stays unset, unlike in a record that came from a file. Tests use
// the stroke count as a label to recognise a round after it has been stored.
RoundRecord round_on(std::optional<std::string> course_id, std::int64_t strokes, std::int64_t par = 23) {
  RoundRecord record;
  record.date = "2026-03-01T09:05:07";
  record.course_id = std::move(course_id);
  record.total_strokes = strokes;
  record.total_par = par;
  record.diff = strokes - par;
  record.fairways_hit = 2;
  record.fairways_attempted = 4;
  record.greens_in_regulation = 1;
  record.total_putts = 11;
  return record;
}

// Gives each test a folder of its own. history.json is not created, so a first save_round starts
// from a missing file. dir has to be declared before path, because members are initialised in
// declaration order and path is built from dir.
class HistoryFileTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  fs::path path = dir / "history.json";
};

// ---- Layout ---------------------------------------------------------------------------------

TEST_F(HistoryFileTest, OneRoundIsThirteenLinesInTheExactLayout) {
  ASSERT_TRUE(save_round(path, round_on("campo_verde", 27)));
  const std::string text = read_bytes(path);
  EXPECT_EQ(text,
            "[\n"
            "  {\n"
            "    \"date\": \"2026-03-01T09:05:07\",\n"
            "    \"course_id\": \"campo_verde\",\n"
            "    \"total_strokes\": 27,\n"
            "    \"total_par\": 23,\n"
            "    \"diff\": 4,\n"
            "    \"fairways_hit\": 2,\n"
            "    \"fairways_attempted\": 4,\n"
            "    \"greens_in_regulation\": 1,\n"
            "    \"total_putts\": 11\n"
            "  }\n"
            "]");
  // Python parses the text and dumps it again, so equality shows that the layout is the one its
  // json module writes. Without python3 the test fails here instead of passing with nothing
  // compared.
  const std::optional<std::string> python = python_json_dumps(text);
  ASSERT_TRUE(python.has_value()) << "python3 is needed as the reference";
  EXPECT_EQ(text, *python);

  ASSERT_TRUE(save_round(path, round_on("costa_brava", 21)));
  const std::string two = read_bytes(path);
  EXPECT_NE(two.find("\n    \"total_putts\": 11\n  },\n  {\n    \"date\""), std::string::npos);
  EXPECT_EQ(two, python_json_dumps(two).value_or(""));
  // The expected records take the way through to_json and round_from_json because that is how a
  // record gets its as_read object; those straight from round_on have none.
  EXPECT_EQ(load_history(path), (History{*round_from_json(to_json(round_on("campo_verde", 27))),
                                         *round_from_json(to_json(round_on("costa_brava", 21)))}));
}

TEST_F(HistoryFileTest, UnknownFieldsKeepTheirOrderAndValues) {
  // The values are picked to be easily changed by a rewrite: an integer too large for 64 bits, a
  // negative zero, an exponent, escapes beside raw UTF-8, and keys that are not in alphabetical
  // order. The known fields are scattered among the unknown ones, so writing them in a fixed order
  // would show.
  const std::string original =
      "[{\"zeta\": 1.5, \"total_strokes\": 30, \"notes\": \"tab\\t \\\"q\\\" \\\\ \\u001f ñ €\","
      " \"diff\": 7, \"nested\": {\"b\": [true, false, null, [], {}], \"a\": 1e20},"
      " \"course_id\": null, \"big\": 123456789012345678901234567890, \"neg\": -0.0}]";
  write_bytes(path, original);
  const History before = load_history(path);
  ASSERT_EQ(before.size(), 1u);
  // A null course_id reads as a round without a course; it does not cost the record its place in
  // the history.
  EXPECT_FALSE(before[0].course_id.has_value());

  ASSERT_TRUE(save_round(path, round_on("campo_verde", 25)));
  const std::string text = read_bytes(path);
  EXPECT_EQ(text, python_json_dumps(text).value_or(""));
  // Same content as Python would write for the old array with the new round appended.
  const std::string old_element = original.substr(1, original.size() - 2);
  // The old element goes in as its original text, without the outer brackets, so Python judges the
  // source spelling and not something already rewritten by the code under test. The fallback text
  // in the next comparison cannot equal a JSON array, so a missing python3 fails the test.
  const std::string expected_input = "[" + old_element + ", " + json_text(to_json(round_on("campo_verde", 25))) + "]";
  EXPECT_EQ(text, python_json_dumps(expected_input).value_or("python3 missing"));
  EXPECT_TRUE(corrupt_copies(dir.path()).empty());
}

// ---- Reading bad files ----------------------------------------------------------------------

TEST_F(HistoryFileTest, MissingOrEmptyArrayReadsAsEmpty) {
  // The file does not exist yet, and that reads like an empty history.
  EXPECT_TRUE(load_history(path).empty());
  write_bytes(path, "[]");
  EXPECT_TRUE(load_history(path).empty());
  ASSERT_TRUE(save_round(path, round_on("campo_verde", 23)));
  EXPECT_EQ(load_history(path).size(), 1u);
  EXPECT_TRUE(corrupt_copies(dir.path()).empty());  // "[]" was a valid history, nothing set aside
}

// Only a file that is not JSON, or not an array, is unusable as a whole (elements of the wrong
// shape cost only themselves: see the next test).
TEST_F(HistoryFileTest, UnusableFilesReadAsEmptyAndAreSetAsideOnSave) {
  // The record is valid by itself, so in the cases that embed it, what makes the file unusable is
  // the text around it.
  const std::string record = R"({"course_id": "campo_verde", "total_strokes": 27, "diff": 4})";
  // One byte order mark is accepted (see ByteOrderMarkAndWindowsLineBreaksAreRead), two are not.
  // The last entry is well-formed JSON, 300 arrays deep, and is refused all the same.
  const std::string unusable[] = {
      "", "   ", "[", "not json", "[" + record + "] extra", "[" + record + ",]",
      "[{\"course_id\": \"ni\xF1o\", \"total_strokes\": 27, \"diff\": 4}]",  // Latin-1, not UTF-8
      "{}", "42", "null", "\"text\"",
      "\xEF\xBB\xBF\xEF\xBB\xBF[" + record + "]", std::string(300, '[') + std::string(300, ']')};
  for (const std::string& content : unusable) {
    SCOPED_TRACE(content);
    // A folder for each case, so that a copy set aside by one case is not counted in the next.
    ScratchDir case_dir;
    const fs::path file = case_dir / "history.json";
    write_bytes(file, content);
    EXPECT_TRUE(load_history(file).empty());
    ASSERT_TRUE(save_round(file, round_on("costa_brava", 22)));
    const History after = load_history(file);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].course_id, "costa_brava");
    // Exactly one copy with the original bytes: the save may replace an unusable file once its
    // content has been kept elsewhere.
    EXPECT_EQ(corrupt_copies(case_dir.path()), std::vector<std::string>{content});
  }
}

// A history the player cannot read now (mode 000, the game run as a normal user) still holds
// their rounds: the save fails and touches nothing (no copy set aside, no new file, mode kept),
// the report says the file cannot be read, and once it can be read again the round is added.
TEST_F(HistoryFileTest, AFileThatCannotBeReadNowIsNeverReplaced) {
  ASSERT_TRUE(save_round(path, round_on("campo_verde", 27)));
  ASSERT_TRUE(save_round(path, round_on("costa_brava", 25)));
  const std::string before = read_bytes(path);
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  testing::give_to_player(dir.path());
  const fs::path file = path;
  // Root can open a file whatever its mode, so mode 000 has an effect only when the check runs as
  // the player. The lambda reports by its return value, with a different number for each step that
  // can go wrong.
  const int saved = testing::run_as_player([&file] {
    const HistoryFile read = read_history_file(file);
    if (read.state != FileState::unreadable || !read.history.empty()) return 10;
    if (history_report(read) != HISTORY_UNREADABLE_TEXT) return 11;
    return save_round(file, round_on("sierra_alta", 30)) ? 1 : 0;
  });
  EXPECT_EQ(saved, 0) << "10/11: not told apart from an empty history; 1: saved over it";
  EXPECT_EQ(read_bytes(path), before);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::none);
  EXPECT_TRUE(corrupt_copies(dir.path()).empty());
  // The one entry is history.json itself, so the refused save left neither a lock file nor a
  // temporary behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  // The same while the game can open no more files (works for root too).
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  // The mode is back to 0600, so the lack of free file descriptors is the obstacle here. A result
  // of 0 means that save_round returned false.
  EXPECT_EQ(testing::run_without_free_files([&file] { return save_round(file, round_on("sierra_alta", 30)) ? 1 : 0; }), 0);
  EXPECT_EQ(read_bytes(path), before);

  ASSERT_TRUE(save_round(path, round_on("sierra_alta", 30)));
  EXPECT_EQ(load_history(path).size(), 3u);
  // The first 30 bytes are plain ASCII, so the cut cannot fall inside a multi-byte character. The
  // count of 3 shows that the two earlier rounds survived the refused saves.
  EXPECT_EQ(history_report(read_history_file(path)).substr(0, 30), "Jugaste 3 rondas en total. Mej");
}

// One element of the wrong shape among good records: it counts for nothing (not a round, not a
// best score, no unlocking, not in the report), and is written back exactly as it was read.
TEST_F(HistoryFileTest, RecordsOfTheWrongShapeAreKeptAndSkipped) {
  const std::string first = R"({"date": "2026-01-01T10:00:00", "course_id": "campo_verde", "total_strokes": 27, "diff": 4})";
  const std::string last = R"({"date": "2026-01-02T10:00:00", "course_id": "campo_verde", "total_strokes": 25, "diff": 2})";
  // Each would be the best round and would unlock Sierra Alta, if it counted.
  const std::string bad_elements[] = {
      R"({"course_id": "costa_brava", "total_strokes": "31", "diff": -20})",
      R"({"course_id": "costa_brava", "total_strokes": 31.5, "diff": -20})",
      R"({"course_id": "costa_brava", "total_strokes": 123456789012345678901234567890, "diff": -20})",
      R"({"course_id": "costa_brava", "total_strokes": 9223372036854775808, "diff": -20})",
      R"({"course_id": "costa_brava", "total_strokes": 3.0, "diff": -20})",
      R"({"course_id": "costa_brava", "total_strokes": true, "diff": -20})",
      R"({"course_id": "costa_brava", "total_strokes": 3, "diff": null})",
      R"({"course_id": "costa_brava", "total_strokes": 3})",
      R"({"course_id": "costa_brava", "diff": -20})",
      R"({"course_id": 3, "total_strokes": 3, "diff": -20})",
      R"({"course_id": ["costa_brava"], "total_strokes": 3, "diff": -20})",
      "1", "null", "\"costa_brava\"", "[]", R"([{"course_id": "costa_brava", "total_strokes": 3, "diff": -20}])",
  };
  // One text serves all the cases, since a skipped element must leave no trace. It counts 2
  // rounds, has 25 strokes as the best and keeps Sierra Alta locked, though each object in the
  // list names Costa Brava or holds a diff of -20.
  const std::string two_rounds_report =
      "Jugaste 2 rondas en total. Mejor resultado: 25 golpes en Campo Verde, 2 sobre par. "
      "Campos desbloqueados: Campo Verde, Costa Brava. Terminá una ronda en Costa Brava para desbloquear "
      "Sierra Alta. Últimas rondas, de la más reciente a la más antigua: Campo Verde: 25 golpes, 2 sobre par. "
      "Campo Verde: 27 golpes, 4 sobre par.";
  // Some elements miss the right shape narrowly: 3.0 is a whole number but not a JSON integer, and
  // 9223372036854775808 is one more than a signed 64-bit integer can hold. Neither may be rounded,
  // wrapped or cut down to a usable score.
  for (const std::string& bad : bad_elements) {
    SCOPED_TRACE(bad);
    ScratchDir case_dir;
    const fs::path file = case_dir / "history.json";
    // The bad element sits between two good ones, so the test notices if reading stops at it or if
    // it changes place when the file is written back.
    const std::string content = "[" + first + ", " + bad + ", " + last + "]";
    write_bytes(file, content);

    const History history = load_history(file);
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].total_strokes, 27);
    EXPECT_EQ(history[1].total_strokes, 25);
    EXPECT_EQ(best_round(history)->total_strokes, 25);
    EXPECT_EQ(history_report(history), two_rounds_report);

    RoundRecord played = round_on("costa_brava", 24, 22);
    // Later than both good records, so the new round belongs at the end, as expected_input has it.
    // With the fixed date of round_on it would also be last, but this one follows the others by
    // two days at most.
    played.date = "2026-01-03T10:00:00";
    ASSERT_TRUE(save_round(file, played));
    const std::string expected_input = "[" + first + ", " + bad + ", " + last + ", " + json_text(to_json(played)) + "]";
    EXPECT_EQ(read_bytes(file), python_json_dumps(expected_input).value_or("python3 missing"));
    EXPECT_TRUE(corrupt_copies(case_dir.path()).empty());
    // Three rounds count although the array now has four elements: the bad one is kept in the file
    // and skipped again on reading.
    EXPECT_EQ(load_history(file).size(), 3u);
  }
}

// Rounds go into the file in the order of their dates: a round that ended before rounds
// another copy of the game has just stored goes in before them.
TEST_F(HistoryFileTest, RoundsAreStoredInDateOrder) {
  const char* dates[] = {"2026-05-01T10:00:00", "2026-05-03T10:00:00", "2026-05-02T10:00:00",
                         "2026-05-02T10:00:00", "2026-04-30T23:59:59"};
  for (int i = 0; i < 5; ++i) {
    // The strokes number the saves from 20 to 24, which lets the result show where each save went.
    // The third (22) goes between the first two, the fourth (23) has the same date and goes after
    // it, and the last (24) goes to the front, giving 24, 20, 22, 23, 21.
    RoundRecord record = round_on("campo_verde", 20 + i);
    record.date = dates[i];
    ASSERT_TRUE(save_round(path, record));
  }
  std::vector<std::pair<std::string, std::int64_t>> stored;
  for (const RoundRecord& r : load_history(path)) stored.emplace_back(r.date, r.total_strokes);
  const std::vector<std::pair<std::string, std::int64_t>> expected = {
      {"2026-04-30T23:59:59", 24}, {"2026-05-01T10:00:00", 20}, {"2026-05-02T10:00:00", 22},
      {"2026-05-02T10:00:00", 23}, {"2026-05-03T10:00:00", 21}};
  EXPECT_EQ(stored, expected);
}

TEST_F(HistoryFileTest, ByteOrderMarkAndWindowsLineBreaksAreRead) {
  write_bytes(path, "\xEF\xBB\xBF[\r\n  {\"course_id\": \"sierra_alta\", \"total_strokes\": 24, \"diff\": 1}\r\n]");
  const History history = load_history(path);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].course_id, "sierra_alta");
  EXPECT_EQ(history[0].total_strokes, 24);
  EXPECT_EQ(history[0].diff, 1);
  ASSERT_TRUE(save_round(path, round_on("campo_verde", 23)));
  // The old record had no date and gets none when written back: its first key is still course_id.
  // It also stays ahead of the new, dated round.
  EXPECT_TRUE(read_bytes(path).starts_with("[\n  {\n    \"course_id\": \"sierra_alta\",\n"));
  EXPECT_TRUE(corrupt_copies(dir.path()).empty());
}

// ---- Failing saves --------------------------------------------------------------------------

TEST_F(HistoryFileTest, SaveThatCannotWriteChangesNothing) {
  // A plain file where the folder should be, then a folder that does not exist. Both saves must
  // report failure, and the second must not create the folder.
  write_bytes(dir / "plain", "x");
  EXPECT_FALSE(save_round(dir / "plain" / "history.json", round_on("campo_verde", 23)));
  EXPECT_FALSE(save_round(dir / "absent" / "history.json", round_on("campo_verde", 23)));
  EXPECT_FALSE(fs::exists(dir / "absent"));

  // A folder in place of the folder's lock file: the lock cannot be taken, so nothing is
  // written (works even as root).
  for (const std::string& content : {std::string("[]"), std::string("corrupt")}) {
    ScratchDir case_dir;
    const fs::path file = case_dir / "history.json";
    write_bytes(file, content);
    fs::create_directory(case_dir / LOCK_FILE_NAME);
    // Both contents matter. "[]" could be rewritten, while "corrupt" would be set aside by a save
    // that went through, so the lock has to be taken before the old file is moved or copied.
    EXPECT_FALSE(save_round(file, round_on("campo_verde", 23)));
    EXPECT_EQ(read_bytes(file), content);
    EXPECT_TRUE(corrupt_copies(case_dir.path()).empty()) << "nothing set aside when the save fails";
  }
}

TEST_F(HistoryFileTest, SaveKilledHalfwayLeavesThePreviousHistory) {
  ASSERT_TRUE(save_round(path, round_on("campo_verde", 27)));
  const std::string previous = read_bytes(path);
  RoundRecord large = round_on("costa_brava", 22);
  large.date = std::string(200000, '9');  // far beyond the size limit set below

  // The save runs in a child because the size limit and the signal would otherwise hit the test
  // process itself. The child has to leave through _exit; if it returned, it would carry on as a
  // second copy of the test run.
  const pid_t child = ::fork();
  if (child == 0) {
    // With 1024 bytes allowed and a date of 200000 characters, the write crosses the limit long
    // before the record is complete.
    const rlimit limit{1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    save_round(path, large);  // SIGXFSZ ends the process in the middle of the write
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // This proves that the save really was cut off. A normal exit would mean that the checks below
  // say nothing about an interrupted write.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  // Writing over history.json in place would leave it truncated here, so the new text must not
  // touch the old file until it is complete.
  EXPECT_EQ(read_bytes(path), previous);
  ASSERT_EQ(load_history(path).size(), 1u);
  // Whatever the killed process left in the folder must not keep the next save from working.
  ASSERT_TRUE(save_round(path, round_on("costa_brava", 22)));
  EXPECT_EQ(load_history(path).size(), 2u);
}

// ---- Two copies of the game --------------------------------------------------------------

// Two processes storing rounds into one file at the same time: every round of both is kept.
TEST_F(HistoryFileTest, TwoProcessesSavingAtOnceKeepEveryRound) {
  constexpr int ROUNDS_EACH = 14;  // 28 in all, within the thirty kept
  const char* const COURSES_PLAYED[] = {"campo_verde", "costa_brava"};  // one a process
  const std::vector<int> statuses = testing::run_in_processes_at_once(2, [&](int copy) {
    for (int i = 0; i < ROUNDS_EACH; ++i) {
      RoundRecord record = round_on(COURSES_PLAYED[copy], 20 + i);
      char date[32];
      // The minute is padded to two digits so that comparing the dates as text gives their order
      // in time. Both processes use the same 14 dates, so each date occurs twice.
      std::snprintf(date, sizeof date, "2026-06-01T10:%02d:00", i);
      record.date = date;
      // A failed save becomes a non-zero exit status, which the parent checks with exited_cleanly.
      if (!save_round(path, record)) return 5;
    }
    return 0;
  });
  ASSERT_EQ(statuses.size(), 2u);
  for (const int status : statuses) EXPECT_TRUE(testing::exited_cleanly(status)) << status;
  const History history = load_history(path);
  ASSERT_EQ(history.size(), 2u * ROUNDS_EACH);
  for (const char* course : {"campo_verde", "costa_brava"}) {
    // Within a course the strokes must read 20, 21, up to 33. A round lost because both processes
    // started from the same old file would leave a gap, and one stored twice would show as a
    // repeat.
    std::vector<std::int64_t> strokes;
    for (const RoundRecord& r : history)
      if (r.course_id == course) strokes.push_back(r.total_strokes);
    std::vector<std::int64_t> expected;
    for (int i = 0; i < ROUNDS_EACH; ++i) expected.push_back(20 + i);
    EXPECT_EQ(strokes, expected) << course;
  }
  // Less or equal, not less, because the two processes store rounds with equal dates.
  for (std::size_t i = 1; i < history.size(); ++i) EXPECT_LE(history[i - 1].date, history[i].date) << i;
  EXPECT_TRUE(corrupt_copies(dir.path()).empty());
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
      << "only history.json is left: no temporary, no lock file";
}

// ---- The cap of thirty ----------------------------------------------------------------------

TEST_F(HistoryFileTest, ThirtyFirstRoundDropsTheOldestButNeverTheLastRoundThatUnlocksACourse) {
  ASSERT_TRUE(save_round(path, round_on("campo_verde", 40)));  // the only round on the first course
  // With the Campo Verde round these make exactly thirty. The strokes run 30, 31, 32, 33, 34 and
  // start again, so the oldest Costa Brava round has 30, the next 31, and the last one (i = 28)
  // has 33.
  for (int i = 0; i < 29; ++i) ASSERT_TRUE(save_round(path, round_on("costa_brava", 30 + i % 5)));
  EXPECT_EQ(load_history(path).size(), 30u);

  ASSERT_TRUE(save_round(path, round_on("costa_brava", 29)));
  const History history = load_history(path);
  ASSERT_EQ(history.size(), 30u);
  // The Campo Verde round stays; the oldest Costa Brava round (30 strokes) is the one dropped.
  EXPECT_EQ(history[0].total_strokes, 40);
  // The round with 30 strokes was second oldest and has gone, which moves the one with 31 up to
  // index 1. Dropping strictly by age would have taken the 40 instead and locked Costa Brava
  // again.
  EXPECT_EQ(history[1].total_strokes, 31);
  EXPECT_EQ(history.back().total_strokes, 29);
  EXPECT_EQ(history_report(history),
            "Jugaste 30 rondas en total. Mejor resultado: 29 golpes en Costa Brava, 6 sobre par. "
            "Campos desbloqueados: Campo Verde, Costa Brava, Sierra Alta. "
            "Últimas rondas, de la más reciente a la más antigua: Costa Brava: 29 golpes, 6 sobre par. "
            "Costa Brava: 33 golpes, 10 sobre par. Costa Brava: 32 golpes, 9 sobre par. "
            "Costa Brava: 31 golpes, 8 sobre par. Costa Brava: 30 golpes, 7 sobre par.");
}

// The rounds that unlock the later courses outlive any number of rounds played there, and only
// they: every other round still leaves in age order, and the file keeps its layout.
TEST_F(HistoryFileTest, UnlockingRoundsOutliveTheCapAndOthersLeaveOldestFirst) {
  // One starting history for the cap. The strokes of the first rounds count up from 40 in list
  // order, so the numbers in kept say which of them must survive.
  struct Case {
    const char* name;
    std::vector<const char*> first;  // the oldest rounds, then sierra_alta rounds up to thirty
    std::vector<int> kept;           // strokes of the rounds left before the sierra_alta ones
  };
  // In the second case the Campo Verde rounds have 40 and 41 and the Costa Brava round 42. One
  // round per course is enough to unlock the next, so the older 40 leaves and 41 and 42 stay. In
  // the third, the Costa Brava round has no Campo Verde round to back it, so it is not protected
  // and leaves like any other.
  const std::vector<Case> cases = {
      {"one on each earlier course", {"campo_verde", "costa_brava"}, {40, 41}},
      {"two on the first: the older leaves", {"campo_verde", "campo_verde", "costa_brava"}, {41, 42}},
      {"a round on a locked course unlocks nothing and leaves", {"costa_brava"}, {}},
      {"the newer of two unlocking rounds stays", {"costa_brava", "campo_verde", "costa_brava"}, {41, 42}},
      {"no course id leaves", {"", "campo_verde", "costa_brava"}, {41, 42}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share the fixture's path, so the rounds of the previous case have to go first.
    fs::remove(path);
    int strokes = 40;
    for (const char* course : c.first) {
      // *course is the first character of the name, so an empty name is saved as a round without a
      // course id.
      ASSERT_TRUE(save_round(path, round_on(*course ? std::optional<std::string>(course) : std::nullopt, strokes++)));
    }
    while (load_history(path).size() < MAX_HISTORY_ROUNDS) ASSERT_TRUE(save_round(path, round_on("sierra_alta", 25)));
    // Forty more saves are above the cap of thirty, so every round that is free to leave has left
    // by now, the ones with 25 strokes included.
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(save_round(path, round_on("sierra_alta", 26)));
    const History history = load_history(path);
    ASSERT_EQ(history.size(), MAX_HISTORY_ROUNDS);
    for (std::size_t i = 0; i < c.kept.size(); ++i) EXPECT_EQ(history[i].total_strokes, c.kept[i]) << i;
    EXPECT_EQ(history[c.kept.size()].course_id, "sierra_alta");
    // Serialising the loaded rounds again must give the very bytes on disk, which shows that
    // dropping rounds neither changed the layout nor left extra elements in the file.
    EXPECT_EQ(read_bytes(path), json_text([&] {
                Json all = Json::array();
                for (const RoundRecord& r : history) all.push_back(to_json(r));
                return all;
              }()));
  }
}

// A valid history longer than the reader's bound (38 929 rounds, 9 MiB, written by another
// tool) is no damage: its newest rounds are kept, with the rounds that unlock the later
// courses, and the next save writes them as the new history.
TEST_F(HistoryFileTest, AValidHistoryOverTheBoundKeepsItsNewestRounds) {
  Json all = Json::array();
  all.push_back(to_json(round_on("campo_verde", 40)));
  all.push_back(to_json(round_on("costa_brava", 41)));
  // The loop runs until the array has 38929 elements. Two are there already, so i ends at 38929 -
  // 3 = 38926.
  for (int i = 0; all.size() < 38929; ++i) all.push_back(to_json(round_on("sierra_alta", 20 + i % 30)));
  const std::string text = json_text(all);
  // Guards the premise: if the bound were raised above the size of this text, the test would stop
  // here instead of passing on an ordinary file.
  ASSERT_GT(text.size(), MAX_JSON_FILE_BYTES);
  write_bytes(path, text);

  const HistoryFile file = read_history_file(path);
  EXPECT_EQ(file.state, FileState::ok);
  ASSERT_EQ(file.history.size(), MAX_HISTORY_ROUNDS);
  EXPECT_EQ(file.history[0].total_strokes, 40);
  EXPECT_EQ(file.history[1].total_strokes, 41);
  // Then the newest 28, oldest first, the last of the file last.
  EXPECT_EQ(file.history.back().total_strokes, 20 + (38929 - 3) % 30);
  // Two of the thirty places go to the unlocking rounds, which leaves 28. They are i = 38899 to
  // 38926, so the first has 20 + 38899 % 30 = 39 strokes and the last 20 + 16 = 36.
  EXPECT_EQ(file.history[2].total_strokes, 20 + (38929 - 30) % 30);
  EXPECT_NE(history_report(file).find("Campos desbloqueados: Campo Verde, Costa Brava, Sierra Alta. Últimas"),
            std::string::npos);

  ASSERT_TRUE(save_round(path, round_on("sierra_alta", 19)));
  // The old file was valid, so the save shortens it without setting a copy aside.
  EXPECT_TRUE(corrupt_copies(dir.path()).empty());
  const History saved = load_history(path);
  ASSERT_EQ(saved.size(), MAX_HISTORY_ROUNDS);
  EXPECT_EQ(saved[0].total_strokes, 40);
  EXPECT_EQ(saved[1].total_strokes, 41);
  EXPECT_EQ(saved.back().total_strokes, 19);

  // Cut short, it is not one valid list: damaged, and set aside whole.
  write_bytes(path, text.substr(0, text.size() - 1));
  // Only the closing bracket is missing, at the very end of the text. The newest rounds may
  // therefore not be accepted until the whole file has proved to be one complete array.
  EXPECT_EQ(read_history_file(path).state, FileState::damaged);
}

TEST(UnlockedCoursesTest, AnExplorerHasEveryCourseWhateverTheHistoryHolds) {
  // A round on the last course unlocks nothing without rounds on the earlier ones, so the plain
  // count is 1, the course open from the start.
  const History only_last = {round_on("sierra_alta", 25)};
  EXPECT_EQ(unlocked_courses(only_last).size(), 1u);
  EXPECT_EQ(unlocked_courses(only_last, true).size(), COURSES.size());
  EXPECT_EQ(unlocked_courses({}, true).size(), COURSES.size());
  // The text goes straight from the course list to the latest rounds: with every course open, the
  // sentence on how to unlock the next one is left out.
  EXPECT_NE(history_report(only_last, true).find("Campos desbloqueados: Campo Verde, Costa Brava, Sierra Alta. Últimas"),
            std::string::npos);
  EXPECT_NE(history_report(History{}, true)
                .find("Todavía no hay ninguna ronda registrada. Campos desbloqueados: Campo Verde, Costa Brava, Sierra Alta."),
            std::string::npos);
}

// ---- Pure functions -------------------------------------------------------------------------

TEST(DiffToParTextTest, Words) {
  EXPECT_EQ(diff_to_par_text(0), "par");
  EXPECT_EQ(diff_to_par_text(3), "3 sobre par");
  EXPECT_EQ(diff_to_par_text(1), "1 sobre par");
  EXPECT_EQ(diff_to_par_text(-2), "2 bajo par");
  // The magnitude of the smallest 64-bit value is one more than the largest positive one, so
  // simply negating it in the same type would overflow.
  EXPECT_EQ(diff_to_par_text(std::numeric_limits<std::int64_t>::min()), "9223372036854775808 bajo par");
}

TEST(BestRoundTest, FewestStrokesOldestAmongEquals) {
  EXPECT_FALSE(best_round({}).has_value());
  // Two rounds share the lowest count of 25. The Costa Brava one wins because it is older,
  // although its diff of 3 (par 22) is worse than the 2 of the Sierra Alta round: strokes decide,
  // not the score against par.
  const History history = {round_on("campo_verde", 27), round_on("costa_brava", 25, 22),
                           round_on("sierra_alta", 25), round_on("campo_verde", 26)};
  const std::optional<RoundRecord> best = best_round(history);
  ASSERT_TRUE(best.has_value());
  EXPECT_EQ(best->course_id, "costa_brava");
  EXPECT_EQ(best->diff, 3);
}

TEST(RoundDateTextTest, PaddedFields) {
  std::tm time{};
  // std::tm counts years from 1900 and months from 0, so tm_mon 2 is March and 11 is December. The
  // single-digit fields check the zero padding, without which dates compared as text would sort
  // wrongly.
  time.tm_year = 2026 - 1900;
  time.tm_mon = 2;
  time.tm_mday = 1;
  time.tm_hour = 9;
  time.tm_min = 5;
  time.tm_sec = 7;
  EXPECT_EQ(round_date_text(time), "2026-03-01T09:05:07");
  time.tm_hour = 23;
  time.tm_mon = 11;
  time.tm_mday = 31;
  EXPECT_EQ(round_date_text(time), "2026-12-31T23:05:07");
}

// The name is also used as the suffix of the generated test's name, so it has to be unique and
// made of letters and digits, as GoogleTest requires.
struct ReportCase {
  const char* name;
  History history;
  const char* report;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReportCase. A parameter is then shown by its name and not as a dump of its contents.
void PrintTo(const ReportCase& report_case, std::ostream* out) { *out << report_case.name; }

class HistoryReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(HistoryReportTest, Text) { EXPECT_EQ(history_report(GetParam().history), GetParam().report); }

// Builds a history from pairs listed oldest first. A null course gives a round without a course
// id; it needs its own branch because a std::string must not be built from a null pointer. An
// empty name is different: it gives an id that matches no course.
History rounds(std::initializer_list<std::pair<const char*, int>> list) {
  History history;
  for (const auto& [course, strokes] : list) {
    history.push_back(course == nullptr ? round_on(std::nullopt, strokes) : round_on(course, strokes));
  }
  return history;
}

// The reports list the newest round first and stop at five: of eight rounds with 31 down to 24
// strokes, those with 24 to 28 appear. A best round without a course drops the "en ..." part,
// while the list calls it "campo desconocido". The id "old_course" is listed as Campo Verde, yet
// it does not unlock Costa Brava.
INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryReportTest,
    ::testing::Values(
        ReportCase{"Empty", {},
                   "Todavía no hay ninguna ronda registrada. Campos desbloqueados: Campo Verde. "
                   "Terminá una ronda en Campo Verde para desbloquear Costa Brava."},
        ReportCase{"TwoRounds", rounds({{"campo_verde", 27}, {"costa_brava", 25}}),
                   "Jugaste 2 rondas en total. Mejor resultado: 25 golpes en Costa Brava, 2 sobre par. "
                   "Campos desbloqueados: Campo Verde, Costa Brava, Sierra Alta. Últimas rondas, de la más "
                   "reciente a la más antigua: Costa Brava: 25 golpes, 2 sobre par. Campo Verde: 27 golpes, "
                   "4 sobre par."},
        ReportCase{"OneRoundAtPar", rounds({{"campo_verde", 23}}),
                   "Jugaste 1 ronda en total. Mejor resultado: 23 golpes en Campo Verde, par. "
                   "Campos desbloqueados: Campo Verde, Costa Brava. Terminá una ronda en Costa Brava para "
                   "desbloquear Sierra Alta. Últimas rondas, de la más reciente a la más antigua: "
                   "Campo Verde: 23 golpes, par."},
        ReportCase{"TieGoesToTheOlder", rounds({{"sierra_alta", 26}, {"campo_verde", 21}, {"costa_brava", 21}}),
                   "Jugaste 3 rondas en total. Mejor resultado: 21 golpes en Campo Verde, 2 bajo par. "
                   "Campos desbloqueados: Campo Verde, Costa Brava, Sierra Alta. "
                   "Últimas rondas, de la más reciente a la más antigua: Costa Brava: "
                   "21 golpes, 2 bajo par. Campo Verde: 21 golpes, 2 bajo par. Sierra Alta: 26 golpes, 3 sobre par."},
        ReportCase{"EightRoundsListFive",
                   rounds({{"campo_verde", 31}, {"campo_verde", 30}, {"campo_verde", 29}, {"campo_verde", 28},
                           {"campo_verde", 27}, {"campo_verde", 26}, {"campo_verde", 25}, {"campo_verde", 24}}),
                   "Jugaste 8 rondas en total. Mejor resultado: 24 golpes en Campo Verde, 1 sobre par. "
                   "Campos desbloqueados: Campo Verde, Costa Brava. Terminá una ronda en Costa Brava para "
                   "desbloquear Sierra Alta. Últimas rondas, de la más reciente a la más antigua: "
                   "Campo Verde: 24 golpes, 1 sobre par. Campo Verde: 25 golpes, 2 sobre par. Campo Verde: "
                   "26 golpes, 3 sobre par. Campo Verde: 27 golpes, 4 sobre par. Campo Verde: 28 golpes, 5 sobre par."},
        ReportCase{"BestWithoutCourseAndUnknownCourses", rounds({{nullptr, 20}, {"", 22}, {"old_course", 23}}),
                   "Jugaste 3 rondas en total. Mejor resultado: 20 golpes, 3 bajo par. "
                   "Campos desbloqueados: Campo Verde. Terminá una ronda en Campo Verde para desbloquear "
                   "Costa Brava. Últimas rondas, de la más reciente a la más antigua: Campo Verde: 23 golpes, "
                   "par. campo desconocido: 22 golpes, 1 bajo par. campo desconocido: 20 golpes, 3 bajo par."},
        ReportCase{"OnlyLaterCoursesUnlockNothing", rounds({{"sierra_alta", 22}, {"costa_brava", 24}}),
                   "Jugaste 2 rondas en total. Mejor resultado: 22 golpes en Sierra Alta, 1 bajo par. "
                   "Campos desbloqueados: Campo Verde. Terminá una ronda en Campo Verde para desbloquear "
                   "Costa Brava. Últimas rondas, de la más reciente a la más antigua: Costa Brava: 24 golpes, "
                   "1 sobre par. Sierra Alta: 22 golpes, 1 bajo par."}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

// Joins file and report: the text for no rounds comes from a missing file, and the save alone is
// enough to change it, with no state kept in memory between the two calls.
TEST_F(HistoryFileTest, ReportOfTheFileIncludesARoundJustSaved) {
  EXPECT_TRUE(history_report(load_history(path)).starts_with("Todavía no hay ninguna ronda registrada."));
  ASSERT_TRUE(save_round(path, round_on("campo_verde", 23)));
  EXPECT_TRUE(history_report(load_history(path)).starts_with("Jugaste 1 ronda en total."));
}

}  // namespace
}  // namespace brivelo

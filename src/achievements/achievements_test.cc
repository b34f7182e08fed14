/*
 * Tests the achievement table, the set of unlocked ids, the player's texts and the JSON file that
 * keeps the set. The first tests work in memory only; those on the fixture put a file in place
 * with save_unlocked or raw bytes, then check the set load_unlocked gives back, the exact bytes on
 * disk and the copies set aside in the folder. A save is expected to merge the given ids into what
 * the file holds, not to overwrite it. Work done in a child process comes back as an exit status
 * or signal, which the parent checks.
 */
#include "achievements/achievements.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>

#include "paths/json_file.h"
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

// gtest builds a new fixture for each test, so each one starts in its own folder with no
// achievements file.
class AchievementsFileTest : public ::testing::Test {
 protected:
  // Must stay declared before path: members are initialised in declaration order, and path is
  // built from dir.
  ScratchDir dir;
  fs::path path = dir / "achievements.json";
};

// ---- Table ----------------------------------------------------------------------------------

TEST(DefinitionsTest, NineWithDistinctIdsFoundById) {
  // The report texts below also spell out this 9, so adding a definition means changing them too.
  ASSERT_EQ(DEFINITIONS.size(), 9u);
  std::set<std::string_view> ids;
  for (const AchievementDefinition& definition : DEFINITIONS) {
    ids.insert(definition.id);
    // Compares addresses, not contents: the lookup has to return the table's own entry. Two rows
    // sharing an id would fail here, as one lookup cannot give both addresses.
    EXPECT_EQ(get_definition(definition.id), &definition);
    // The cast matters because islower is undefined for negative values other than EOF, which a
    // signed char holds for bytes above 127.
    for (const char c : definition.id) EXPECT_TRUE(std::islower(static_cast<unsigned char>(c)) || c == '_');
  }
  EXPECT_EQ(ids.size(), 9u);
  EXPECT_EQ(get_definition("bajo_par")->name, "Bajo par");
  EXPECT_EQ(get_definition("primera_aguila")->name, "Primera Águila");
  // An id without a definition gives a null pointer, so code that looks up ids taken from a file
  // has to check before dereferencing.
  EXPECT_EQ(get_definition("no_such_id"), nullptr);
  EXPECT_EQ(get_definition(""), nullptr);
}

TEST(UnlockTest, TrueOnlyTheFirstTime) {
  AchievementSet ids;
  EXPECT_TRUE(unlock("bajo_par", ids));
  // The second unlock reports false and leaves the set as it was.
  EXPECT_FALSE(unlock("bajo_par", ids));
  EXPECT_TRUE(unlock("primer_birdie", ids));
  EXPECT_EQ(ids, (AchievementSet{"bajo_par", "primer_birdie"}));
}

TEST(UnlockAnnouncementTest, Text) {
  EXPECT_EQ(unlock_announcement(*get_definition("bajo_par")),
            "¡Logro desbloqueado! Bajo par: Terminar una ronda completa bajo par.");
  EXPECT_EQ(unlock_announcement(*get_definition("primera_aguila")),
            "¡Logro desbloqueado! Primera Águila: Hacer águila o mejor por primera vez.");
}

// ---- Report ---------------------------------------------------------------------------------

TEST(AchievementsReportTest, Texts) {
  EXPECT_EQ(achievements_report({}), "Todavía no desbloqueaste ningún logro. Hay 9 en total.");

  // The same two ids go in by opposite orders, and both reports must come out alike.
  AchievementSet birdie_first;
  unlock("primer_birdie", birdie_first);
  unlock("bajo_par", birdie_first);
  AchievementSet par_first;
  unlock("bajo_par", par_first);
  unlock("primer_birdie", par_first);
  EXPECT_EQ(achievements_report(birdie_first), "Desbloqueaste 2 de 9 logros: Bajo par, Primer Birdie.");
  EXPECT_EQ(achievements_report(par_first), "Desbloqueaste 2 de 9 logros: Bajo par, Primer Birdie.");

  // Filled from the last table row to the first, so the expected order cannot come from insertion.
  // Primer Birdie precedes Primera Águila under either key: '_' sorts before 'a' in the ids, and a
  // space does in the names.
  AchievementSet all;
  for (auto it = DEFINITIONS.rbegin(); it != DEFINITIONS.rend(); ++it) unlock(it->id, all);
  EXPECT_EQ(achievements_report(all),
            "Desbloqueaste 9 de 9 logros: As del putt, Bajo par, Buen conductor, Explorador, Hoyo en uno, "
            "Jugador constante, Pies secos, Primer Birdie, Primera Águila.");

  // Ids from the file without a definition count for nothing.
  EXPECT_EQ(achievements_report({"bajo_par", "logro_futuro", "Zeta"}), "Desbloqueaste 1 de 9 logros: Bajo par.");
  // The set is not empty here, yet the text is the one for no achievements: the choice depends on
  // how many ids have a definition, not on the size of the set.
  EXPECT_EQ(achievements_report({"logro_futuro"}), "Todavía no desbloqueaste ningún logro. Hay 9 en total.");
}

// ---- File -----------------------------------------------------------------------------------

TEST_F(AchievementsFileTest, FourLinesSortedInTheExactLayout) {
  AchievementSet ids;
  unlock("primer_birdie", ids);
  unlock("bajo_par", ids);
  ASSERT_TRUE(save_unlocked(path, ids));
  const std::string text = read_bytes(path);
  // Two-space indent, one id per line and no newline after the closing bracket.
  EXPECT_EQ(text, "[\n  \"bajo_par\",\n  \"primer_birdie\"\n]");
  const std::optional<std::string> python = python_json_dumps(text);
  // Has to be an ASSERT, since the next line dereferences the optional.
  ASSERT_TRUE(python.has_value()) << "python3 is needed as the reference";
  EXPECT_EQ(text, *python);
  EXPECT_EQ(load_unlocked(path), ids);
}

TEST_F(AchievementsFileTest, IdsSortByCodePointAndUnknownOnesSurvive) {
  write_bytes(path, "[\"€uro\", \"z\", \"primera_aguila\", \"\xC3\xA9t\xC3\xA9\", \"Z\", \"primer_birdie\","
                    " \"\xF0\x9F\x98\x80\", \"a\\\"b\\\\c\\u0001\", \"z\"]");
  AchievementSet ids = load_unlocked(path);
  // Nine elements are written but "z" appears twice, so eight ids remain.
  ASSERT_EQ(ids.size(), 8u);
  EXPECT_TRUE(unlock("bajo_par", ids));
  ASSERT_TRUE(save_unlocked(path, ids));
  const std::string text = read_bytes(path);
  // Byte order of UTF-8 equals code point order: Z (5A), a (61), z (7A), é (C3 A9), € (E2 82 AC),
  // then the emoji (F0 ...). Quotes, backslashes and control characters are escaped again, while
  // other non-ASCII text stays as it is.
  EXPECT_EQ(text,
            "[\n  \"Z\",\n  \"a\\\"b\\\\c\\u0001\",\n  \"bajo_par\",\n  \"primer_birdie\",\n  \"primera_aguila\",\n"
            "  \"z\",\n  \"\xC3\xA9t\xC3\xA9\",\n  \"€uro\",\n  \"\xF0\x9F\x98\x80\"\n]");
  EXPECT_EQ(text, python_json_dumps(text).value_or(""));
  EXPECT_EQ(achievements_report(load_unlocked(path)), "Desbloqueaste 3 de 9 logros: Bajo par, Primer Birdie, Primera Águila.");
  EXPECT_TRUE(corrupt_copies(dir.path()).empty());
}

TEST_F(AchievementsFileTest, MissingEmptyAndMarkedFiles) {
  EXPECT_TRUE(load_unlocked(path).empty());
  write_bytes(path, "[]");
  EXPECT_TRUE(load_unlocked(path).empty());
  // A byte order mark and CRLF line ends are accepted on reading; the save below writes the file
  // without either.
  write_bytes(path, "\xEF\xBB\xBF[\r\n  \"bajo_par\"\r\n]\r\n");
  EXPECT_EQ(load_unlocked(path), AchievementSet{"bajo_par"});
  ASSERT_TRUE(save_unlocked(path, {"bajo_par", "explorador"}));
  EXPECT_EQ(read_bytes(path), "[\n  \"bajo_par\",\n  \"explorador\"\n]");
  EXPECT_TRUE(corrupt_copies(dir.path()).empty());
}

TEST_F(AchievementsFileTest, UnusableFilesReadAsEmptyAndAreSetAsideOnSave) {
  // Here the fault lies in the whole file, so no id in it counts: broken or trailing syntax, a top
  // level that is not an array, a byte that is not valid UTF-8, a lone surrogate. The last entry
  // is balanced JSON, but 1000 arrays deep, and is expected to be refused as well.
  const std::string unusable[] = {"", "[", "bajo_par", "[\"bajo_par\",]", "[\"bajo_par\"] []", "{}",
                                  "{\"bajo_par\": true}", "\"bajo_par\"", "7", "null",
                                  "[\"ni\xF1o\"]", "[\"\\ud800\"]",
                                  std::string(1000, '[') + std::string(1000, ']')};
  for (const std::string& content : unusable) {
    SCOPED_TRACE(content);
    // A folder per case, so that the check on set-aside copies sees this case's copy alone.
    ScratchDir case_dir;
    const fs::path file = case_dir / "achievements.json";
    write_bytes(file, content);
    EXPECT_TRUE(load_unlocked(file).empty());
    ASSERT_TRUE(save_unlocked(file, {"pies_secos"}));
    EXPECT_EQ(load_unlocked(file), AchievementSet{"pies_secos"});
    // Exactly one copy, with the original bytes unchanged, even when the file was empty.
    EXPECT_EQ(corrupt_copies(case_dir.path()), std::vector<std::string>{content});
  }
}

// Achievements the player cannot read now are never replaced nor set aside; the report says
// the file cannot be read, and still names those earned in this run.
TEST_F(AchievementsFileTest, AFileThatCannotBeReadNowIsNeverReplaced) {
  ASSERT_TRUE(save_unlocked(path, {"hoyo_en_uno", "primer_birdie"}));
  const std::string before = read_bytes(path);
  // Root ignores permission bits, so the read and the save below go through run_as_player.
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  testing::give_to_player(dir.path());
  const fs::path file = path;
  const int saved = testing::run_as_player([&file] {
    const AchievementsFile read = read_achievements_file(file);
    // Result codes: 10 when the read did not report unreadable with no ids, 1 when the save
    // wrongly succeeded, 0 when all went as expected.
    if (read.state != FileState::unreadable || !read.ids.empty()) return 10;
    return save_unlocked(file, {"bajo_par"}) ? 1 : 0;
  });
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(read_bytes(path), before);
  // A replaced file could hold the same bytes under a new mode; the mode still being 0 rules that
  // out too.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::none);
  EXPECT_TRUE(corrupt_copies(dir.path()).empty());

  EXPECT_EQ(achievements_report({}, true), ACHIEVEMENTS_UNREADABLE_TEXT);
  EXPECT_EQ(achievements_report({"bajo_par"}, true),
            std::string(ACHIEVEMENTS_UNREADABLE_TEXT) + " Desbloqueaste 1 de 9 logros: Bajo par.");
  EXPECT_EQ(achievements_report({"bajo_par"}, false), "Desbloqueaste 1 de 9 logros: Bajo par.");

  // Once the file is readable again, the same save succeeds and merges: stored receives the two
  // old ids plus bajo_par.
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  AchievementSet stored;
  ASSERT_TRUE(save_unlocked(path, {"bajo_par"}, &stored));
  EXPECT_EQ(stored, (AchievementSet{"bajo_par", "hoyo_en_uno", "primer_birdie"}));
}

// Elements that are not ids cost only themselves: the ids around them still count, and they
// are written back exactly as read, after the ids.
TEST_F(AchievementsFileTest, ElementsThatAreNotIdsAreKeptAndSkipped) {
  // The explorador inside the nested array and object must not count as unlocked. The 30-digit
  // number exceeds 64 bits and must come back digit for digit, not rounded to a floating-point
  // value.
  const std::string bad_elements[] = {"1", "2.5", "null", "true", "[\"explorador\"]", "{\"id\": \"explorador\"}",
                                      "123456789012345678901234567890"};
  for (const std::string& bad : bad_elements) {
    SCOPED_TRACE(bad);
    ScratchDir case_dir;
    const fs::path file = case_dir / "achievements.json";
    write_bytes(file, "[\"primer_birdie\", " + bad + ", \"bajo_par\"]");
    const AchievementSet ids = load_unlocked(file);
    EXPECT_EQ(ids, (AchievementSet{"bajo_par", "primer_birdie"}));
    EXPECT_EQ(achievements_report(ids), "Desbloqueaste 2 de 9 logros: Bajo par, Primer Birdie.");

    AchievementSet stored;
    ASSERT_TRUE(save_unlocked(file, {"pies_secos"}, &stored));
    // Only ids are handed back in stored; the odd element lives on in the file alone.
    EXPECT_EQ(stored, (AchievementSet{"bajo_par", "pies_secos", "primer_birdie"}));
    const std::string expected_input = "[\"bajo_par\", \"pies_secos\", \"primer_birdie\", " + bad + "]";
    // Python supplies the expected layout for each element; without it the fallback text makes the
    // comparison fail with a readable reason.
    EXPECT_EQ(read_bytes(file), python_json_dumps(expected_input).value_or("python3 missing"));
    EXPECT_TRUE(corrupt_copies(case_dir.path()).empty());
  }
}

// A save adds to what the file holds now, whatever this copy of the game read at start-up.
TEST_F(AchievementsFileTest, SaveKeepsIdsAnotherCopyStored) {
  ASSERT_TRUE(save_unlocked(path, {"bajo_par"}));
  write_bytes(path, "[\n  \"bajo_par\",\n  \"hoyo_en_uno\"\n]");  // stored meanwhile by another copy
  AchievementSet stored;
  ASSERT_TRUE(save_unlocked(path, {"bajo_par", "explorador"}, &stored));
  EXPECT_EQ(stored, (AchievementSet{"bajo_par", "explorador", "hoyo_en_uno"}));
  EXPECT_EQ(read_bytes(path), "[\n  \"bajo_par\",\n  \"explorador\",\n  \"hoyo_en_uno\"\n]");
}

// Two processes unlocking different achievements one at a time, at the same moment: the file
// ends with all of them, as each save adds to what the other stored.
TEST_F(AchievementsFileTest, TwoProcessesSavingAtOnceKeepEveryId) {
  constexpr int REPEATS = 20;  // each process goes through its ids this many times
  const std::vector<int> statuses = testing::run_in_processes_at_once(2, [&](int half) {
    for (int repeat = 0; repeat < REPEATS; ++repeat) {
      AchievementSet mine;  // as a copy that read an empty file at start-up
      // Process 0 takes rows 0, 2, 4, 6 and 8, process 1 takes rows 1, 3, 5 and 7, so neither ever
      // saves an id of the other.
      for (std::size_t i = static_cast<std::size_t>(half); i < DEFINITIONS.size(); i += 2) {
        // Repeat 0 uses the real ids and later ones add "_1" to "_19", giving 9 x 20 = 180
        // distinct ids. As mine starts empty on each repeat, earlier ids survive only if saves
        // merge.
        mine.insert(std::string(DEFINITIONS[i].id) + (repeat == 0 ? "" : "_" + std::to_string(repeat)));
        if (!save_unlocked(path, mine)) return 5;
      }
    }
    return 0;
  });
  ASSERT_EQ(statuses.size(), 2u);
  for (const int status : statuses) EXPECT_TRUE(testing::exited_cleanly(status)) << status;
  const AchievementSet stored = load_unlocked(path);
  EXPECT_EQ(stored.size(), DEFINITIONS.size() * REPEATS);
  for (const AchievementDefinition& d : DEFINITIONS) EXPECT_TRUE(stored.contains(std::string(d.id))) << d.id;
  // The first 30 bytes reach just past the count; the 171 suffixed ids have no definition and do
  // not raise it.
  EXPECT_EQ(achievements_report(stored).substr(0, 30), "Desbloqueaste 9 de 9 logros: A");
}

TEST_F(AchievementsFileTest, FailedSaveChangesNothingAndCanBeRetried) {
  write_bytes(dir / "plain", "x");
  // One parent is a regular file and the other does not exist: the save reports failure and does
  // not create the folder.
  EXPECT_FALSE(save_unlocked(dir / "plain" / "achievements.json", {"bajo_par"}));
  EXPECT_FALSE(save_unlocked(dir / "absent" / "achievements.json", {"bajo_par"}));

  write_bytes(path, "[\n  \"bajo_par\"\n]");
  fs::create_directory(dir / LOCK_FILE_NAME);  // no lock can be taken, even by root: no save
  EXPECT_FALSE(save_unlocked(path, {"bajo_par", "explorador"}));
  EXPECT_EQ(read_bytes(path), "[\n  \"bajo_par\"\n]");

  // With the obstacle gone the same call succeeds, so a failed save leaves nothing behind that
  // blocks the next.
  fs::remove(dir / LOCK_FILE_NAME);
  EXPECT_TRUE(save_unlocked(path, {"bajo_par", "explorador"}));
  EXPECT_EQ(load_unlocked(path), (AchievementSet{"bajo_par", "explorador"}));
}

TEST_F(AchievementsFileTest, SaveKilledHalfwayLeavesThePreviousSet) {
  ASSERT_TRUE(save_unlocked(path, {"bajo_par"}));
  const pid_t child = ::fork();
  if (child == 0) {
    // Set in the child only, so the parent can still write files of any size. The 100000-character
    // id is far above the 512 bytes allowed.
    const rlimit limit{512, 512};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    save_unlocked(path, {"bajo_par", std::string(100000, 'x')});  // SIGXFSZ ends the process mid-write
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // If the save returned instead, the child would exit with 0 and this check would fail, so the
  // test cannot pass without a real interruption.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  // Holds only if a partial write never lands in the file that is loaded.
  EXPECT_EQ(load_unlocked(path), AchievementSet{"bajo_par"});
}

}  // namespace
}  // namespace brivelo

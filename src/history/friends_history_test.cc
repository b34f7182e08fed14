/*
 * Checks the friends' games against real files in a scratch folder: the exact bytes written, date
 * order, the limit of thirty, and what stays untouched when a read or a write fails. The small
 * builders at the top make records with consistent totals, and as_read turns such a record into
 * the form the reader returns, so whole records can be compared. Fault tests compare the file's
 * bytes before and after, and those that need another user, a size limit or a second process get
 * their verdict back as a status number. The sentence is tested separately from records in memory,
 * then once more through the full history report.
 */
#include "history/friends_history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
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

// Derives the total from the strokes, so the two cannot disagree in a test. The sum has to be
// taken before strokes is moved into the result.
FriendsPlayerRecord player(std::string name, std::vector<std::int64_t> strokes) {
  std::int64_t total = 0;
  for (const std::int64_t s : strokes) total += s;
  return {std::move(name), std::move(strokes), total};
}

// The nullptr leaves as_read null, which marks the game as just built and makes to_json write it
// from its fields.
FriendsGameRecord game_on(std::string course, std::vector<FriendsPlayerRecord> players,
                    std::string date = "2027-01-02T10:00:00") {
  return {std::move(date), std::move(course), std::move(players), nullptr};
}

// Luis comes first with 5+4+5+4+5+4 = 27 and Ana second with 6 x 4 = 24, so the playing order
// differs from the ranking and a sentence that skipped the sort would show it.
FriendsGameRecord ana_and_luis(std::string date = "2027-01-02T10:00:00") {
  return game_on("campo_verde", {player("Luis", {5, 4, 5, 4, 5, 4}), player("Ana", {4, 4, 4, 4, 4, 4})},
                 std::move(date));
}

// The game as read back: what was saved, with the element as the file holds it.
FriendsGameRecord as_read(FriendsGameRecord game) {
  // The argument's as_read must still be null here: to_json then builds the element from the
  // fields, just as the save does. Without this step a record read back would never equal the one
  // saved, since operator== compares as_read too.
  game.as_read = to_json(game);
  return game;
}

// Each test gets its own fixture object, and so its own scratch folder and no friends.json until
// it writes one.
class FriendsFileTest : public ::testing::Test {
 protected:
  // Has to stay declared before path, whose initialiser uses it; members are initialised in order
  // of declaration.
  ScratchDir dir;
  fs::path path = dir / "friends.json";
};

// ---- Layout and reading back ----------------------------------------------------------------

TEST_F(FriendsFileTest, OneGameInTheExactLayoutReadsBackAsTheLastGame) {
  const FriendsGameRecord game = game_on("costa_brava", {player("Ana", {3, 4, 5, 3, 4, 5}), player("Ñoño", {4, 4, 4, 4, 4, 5})});
  ASSERT_TRUE(save_friends_game(path, game).stored);
  // The layout puts every array element on its own line, so six strokes take six lines, indented
  // by ten spaces at this depth.
  const std::string stroke_lines_ana = "          3,\n          4,\n          5,\n          3,\n          4,\n          5\n";
  const std::string stroke_lines_other = "          4,\n          4,\n          4,\n          4,\n          4,\n          5\n";
  EXPECT_EQ(read_bytes(path),
            "[\n  {\n    \"date\": \"2027-01-02T10:00:00\",\n    \"course_id\": \"costa_brava\",\n    \"players\": [\n"
            "      {\n        \"name\": \"Ana\",\n        \"strokes\": [\n" + stroke_lines_ana +
            "        ],\n        \"total_strokes\": 24\n      },\n"
            "      {\n        \"name\": \"Ñoño\",\n        \"strokes\": [\n" + stroke_lines_other +
            "        ],\n        \"total_strokes\": 25\n      }\n    ]\n  }\n]");
  const FriendsFile file = read_friends_file(path);
  EXPECT_EQ(file.state, FileState::ok);
  ASSERT_EQ(file.games.size(), 1u);
  // The comparison covers as_read as well, so it also proves that the reader kept the element
  // itself.
  EXPECT_EQ(file.games[0], as_read(game));
  EXPECT_EQ(last_friends_game(file), as_read(game));
}

TEST_F(FriendsFileTest, GamesAreStoredInDateOrderAndTheNewestIsTheLast) {
  ASSERT_TRUE(save_friends_game(path, ana_and_luis("2027-01-02T10:00:00")).stored);
  ASSERT_TRUE(save_friends_game(path, ana_and_luis("2027-01-03T10:00:00")).stored);
  // A game that ended earlier, stored late (a retry): it goes before the newer one.
  ASSERT_TRUE(save_friends_game(path, ana_and_luis("2027-01-02T12:00:00")).stored);
  const FriendsFile file = read_friends_file(path);
  ASSERT_EQ(file.games.size(), 3u);
  EXPECT_EQ(file.games[0].date, "2027-01-02T10:00:00");
  EXPECT_EQ(file.games[1].date, "2027-01-02T12:00:00");
  EXPECT_EQ(file.games[2].date, "2027-01-03T10:00:00");
  EXPECT_EQ(last_friends_game(file)->date, "2027-01-03T10:00:00");
}

// Fills the file to exactly thirty in one save, then adds one more: day 1 must go and days 2 to 31
// remain.
TEST_F(FriendsFileTest, TheThirtyFirstGameDropsTheOldest) {
  std::vector<FriendsGameRecord> games;
  for (int day = 1; day <= 31; ++day) {
    char date[32];
    // The two-digit day keeps text order equal to date order; an unpadded 10 would sort before 9.
    std::snprintf(date, sizeof date, "2027-01-%02dT10:00:00", day);
    games.push_back(ana_and_luis(date));
  }
  // The first thirty fit without trimming, which shows that the limit itself is still allowed.
  ASSERT_TRUE(save_friends_games(path, std::span(games).first(30)).stored);
  EXPECT_EQ(read_friends_file(path).games.size(), 30u);
  ASSERT_TRUE(save_friends_game(path, games[30]).stored);
  const FriendsFile file = read_friends_file(path);
  ASSERT_EQ(file.games.size(), MAX_FRIENDS_GAMES);
  EXPECT_EQ(file.games.front().date, "2027-01-02T10:00:00");
  EXPECT_EQ(file.games.back().date, "2027-01-31T10:00:00");
}

// Elements that are not games count for nothing and are written back exactly as read.
TEST_F(FriendsFileTest, ElementsThatAreNotGamesAreKeptAndSkipped) {
  // Each entry breaks one rule of the reader: not an object, no players, a course_id that is a
  // number or absent, a fractional stroke, a total given as text, a null name, no strokes, and a
  // total beyond 64 bits.
  const std::vector<std::string> not_games = {
      R"(3)",
      R"({"course_id": "campo_verde", "players": []})",
      R"({"course_id": 1, "players": [{"name": "Ana", "strokes": [4], "total_strokes": 4}]})",
      R"({"players": [{"name": "Ana", "strokes": [4], "total_strokes": 4}]})",
      R"({"course_id": "campo_verde", "players": [{"name": "Ana", "strokes": [4.5], "total_strokes": 4}]})",
      R"({"course_id": "campo_verde", "players": [{"name": "Ana", "strokes": [4], "total_strokes": "4"}]})",
      R"({"course_id": "campo_verde", "players": [{"name": null, "strokes": [4], "total_strokes": 4}]})",
      R"({"course_id": "campo_verde", "players": [{"name": "Ana", "total_strokes": 4}]})",
      R"({"course_id": "campo_verde", "players": [{"name": "Ana", "strokes": [4], "total_strokes": 99999999999999999999}]})",
  };
  for (const std::string& element : not_games) {
    EXPECT_FALSE(friends_game_from_json(*parse_json_text(element))) << element;
  }
  std::string text = "[";
  for (const std::string& element : not_games) text += element + ",";
  // The one real game comes last. It has no date and one unknown field, and neither may stop it
  // from being read.
  text += R"({"course_id": "sierra_alta", "extra": [1], "players": [{"name": "Eva", "strokes": [3], "total_strokes": 3}]}])";
  write_bytes(path, text);
  const FriendsFile file = read_friends_file(path);
  EXPECT_EQ(file.state, FileState::ok);
  ASSERT_EQ(file.games.size(), 1u);
  EXPECT_EQ(file.games[0].players[0].name, "Eva");

  const Json before = *parse_json_text(text);
  ASSERT_TRUE(save_friends_game(path, ana_and_luis()).stored);
  Json expected = before;
  // The new game belongs at the very end because the last element has no date, which stops the
  // backward search at once. That makes 9 + 1 + 1 = 11 elements, too few for any to be dropped.
  expected.push_back(to_json(ana_and_luis()));
  EXPECT_EQ(read_bytes(path), json_text(expected)) << "every element kept, in its order, unknown fields too";
}

// ---- Faults ---------------------------------------------------------------------------------

TEST_F(FriendsFileTest, ADamagedFileIsToldAndSetAsideAtTheNextSave) {
  // Three kinds of damage: text that is not JSON, valid JSON that is not an array, and an array
  // cut off before its end.
  for (const std::string content : {"not json", "{\"players\": []}", "[1, 2"}) {
    // A folder for each case, so that corrupt_copies finds that case's copy alone.
    ScratchDir case_dir;
    const fs::path file = case_dir / "friends.json";
    write_bytes(file, content);
    const FriendsFile read = read_friends_file(file);
    EXPECT_EQ(read.state, FileState::damaged) << content;
    EXPECT_EQ(friends_report_sentence(read), FRIENDS_DAMAGED_TEXT) << content;
    const FriendsGamesSaved saved = save_friends_game(file, ana_and_luis());
    ASSERT_TRUE(saved.stored) << content;
    ASSERT_TRUE(saved.set_aside_as) << content;
    // The set-aside copy must hold the damaged bytes unchanged, so whatever was in them can still
    // be recovered by hand.
    EXPECT_EQ(read_bytes(*saved.set_aside_as), content);
    EXPECT_TRUE(saved.set_aside_as->filename().string().starts_with("friends.json.corrupt-"));
    EXPECT_EQ(corrupt_copies(case_dir.path()), std::vector<std::string>{content});
    EXPECT_EQ(read_friends_file(file).games, std::vector<FriendsGameRecord>{as_read(ana_and_luis())}) << content;
  }
}

TEST_F(FriendsFileTest, AFileThatCannotBeReadNowIsToldAndNeverReplaced) {
  ASSERT_TRUE(save_friends_game(path, ana_and_luis()).stored);
  const std::string before = read_bytes(path);
  testing::give_to_player(dir.path());
  // Mode 0 keeps ordinary users from opening the file but does not stop root, hence the checks
  // below go through run_as_player.
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  // A local copy lets the lambda capture the path alone and not the fixture.
  const fs::path file = path;
  // The outcome travels back as a number: 0 when the read and the report are right and the save is
  // refused, otherwise a code naming the step that went wrong.
  const int saved = testing::run_as_player([&file] {
    const FriendsFile read = read_friends_file(file);
    if (read.state != FileState::unreadable || !read.games.empty()) return 10;
    if (friends_report_sentence(read) != FRIENDS_UNREADABLE_TEXT) return 11;
    return save_friends_game(file, ana_and_luis("2027-01-05T10:00:00")).stored ? 1 : 0;
  });
  EXPECT_EQ(saved, 0) << "10/11: not told apart from no game; 1: saved over it";
  // Read permission has to return before the bytes can be compared and the later save can succeed.
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  EXPECT_EQ(read_bytes(path), before);
  EXPECT_TRUE(corrupt_copies(dir.path()).empty());
  // Once it can be read again, the game kept by the caller joins the one there.
  ASSERT_TRUE(save_friends_game(path, ana_and_luis("2027-01-05T10:00:00")).stored);
  EXPECT_EQ(read_friends_file(path).games.size(), 2u);
}

// A full disk as the writer meets it (the write stops at the file-size limit), and another
// copy of the game holding the folder's lock: nothing is stored and the file is left as it was.
TEST_F(FriendsFileTest, ASaveThatCannotWriteChangesNothing) {
  ASSERT_TRUE(save_friends_game(path, ana_and_luis()).stored);
  const std::string before = read_bytes(path);
  FriendsGameRecord long_names = ana_and_luis("2027-01-05T10:00:00");
  // A name of 100000 characters makes the new content far larger than the 4096-byte limit set
  // below, so the write cannot complete.
  long_names.players[0].name = std::string(100000, 'x');
  const fs::path file = path;
  // The expected 0 means that the save reported stored as false.
  EXPECT_EQ(testing::run_with_file_size_limit(4096, [&] { return save_friends_game(file, long_names).stored ? 1 : 0; }), 0);
  EXPECT_EQ(read_bytes(path), before);

  {
    // The block confines the other holder to this single save; the file is compared after it ends.
    const testing::LockHeldElsewhere other(dir.path());
    ASSERT_TRUE(other.held());
    EXPECT_FALSE(save_friends_game(path, ana_and_luis("2027-01-06T10:00:00")).stored);
  }
  EXPECT_EQ(read_bytes(path), before);
  EXPECT_TRUE(corrupt_copies(dir.path()).empty());
}

// Without reading the file again under the lock, one copy would overwrite games the other had just
// stored, and fewer than twenty would remain.
TEST_F(FriendsFileTest, TwoCopiesSavingAtOnceKeepEveryGame) {
  constexpr int GAMES_EACH = 10;  // 20 in all, within the thirty kept
  const std::vector<int> statuses = testing::run_in_processes_at_once(2, [&](int copy) {
    for (int i = 0; i < GAMES_EACH; ++i) {
      char date[32];
      // The copy number becomes the last digit of the hour: copy 0 writes 10:00 to 10:09 and copy
      // 1 writes 11:00 to 11:09. All twenty dates differ, whatever the order in which the saves
      // interleave.
      std::snprintf(date, sizeof date, "2027-02-01T1%d:%02d:00", copy, i);
      if (!save_friends_game(path, ana_and_luis(date)).stored) return 5;
    }
    return 0;
  });
  ASSERT_EQ(statuses.size(), 2u);
  for (const int status : statuses) EXPECT_TRUE(testing::exited_cleanly(status)) << status;
  const FriendsFile file = read_friends_file(path);
  ASSERT_EQ(file.games.size(), 2u * GAMES_EACH);
  // Strictly increasing dates rule out a duplicate as well as a wrong order.
  for (std::size_t i = 1; i < file.games.size(); ++i) EXPECT_LT(file.games[i - 1].date, file.games[i].date) << i;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
      << "only friends.json is left: no temporary, no lock file";
}

// A game with friends leaves the record of the player alone as it was.
TEST_F(FriendsFileTest, TheOtherDataFilesAreLeftByteForByte) {
  const std::string history = "[\n  {\n    \"course_id\": \"campo_verde\",\n    \"total_strokes\": 27,\n    \"diff\": 4\n  }\n]";
  const std::string achievements = "[\n  \"bajo_par\"\n]";
  // Both files sit beside friends.json, so a save that wrote to the wrong name would change their
  // bytes.
  write_bytes(dir / "history.json", history);
  write_bytes(dir / "achievements.json", achievements);
  ASSERT_TRUE(save_friends_game(path, ana_and_luis()).stored);
  EXPECT_EQ(read_bytes(dir / "history.json"), history);
  EXPECT_EQ(read_bytes(dir / "achievements.json"), achievements);
}

// ---- The report's sentence ------------------------------------------------------------------

struct SentenceCase {
  // Also becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  FriendsGameRecord game;
  std::string sentence;
};
// GoogleTest finds this by argument-dependent lookup and prints the short name in failure messages
// instead of dumping the record.
void PrintTo(const SentenceCase& c, std::ostream* out) { *out << c.name; }

class FriendsSentenceTest : public ::testing::TestWithParam<SentenceCase> {};

TEST_P(FriendsSentenceTest, Text) { EXPECT_EQ(friends_game_sentence(GetParam().game), GetParam().sentence); }

// Ties: the totals 10, 8, 10, 8 must come out as Ana, Ciro, Eva, Bea, each pair in playing order.
// An unknown course drops the ", en ..." part altogether. Empty names show that the number is the
// player's place at the first tee, not the rank, and that a winning total of 1 takes the singular
// "golpe".
INSTANTIATE_TEST_SUITE_P(
    Cases, FriendsSentenceTest,
    ::testing::Values(
        SentenceCase{"best_first", ana_and_luis(), "Última partida con amigos, en Campo Verde: Ana 24 golpes, Luis 27."},
        SentenceCase{"ties_keep_the_first_tee_order",
                     game_on("sierra_alta", {player("Eva", {5, 5}), player("Ana", {4, 4}), player("Bea", {5, 5}),
                                             player("Ciro", {4, 4})}),
                     "Última partida con amigos, en Sierra Alta: Ana 8 golpes, Ciro 8, Eva 10, Bea 10."},
        SentenceCase{"unknown_course", game_on("campo_lunar", {player("Ana", {4}), player("Luis", {3})}),
                     "Última partida con amigos: Luis 3 golpes, Ana 4."},
        SentenceCase{"empty_names", game_on("costa_brava", {player("", {5}), player("", {1})}),
                     "Última partida con amigos, en Costa Brava: Jugador 2 1 golpe, Jugador 1 5."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FriendsFileTest, TheHistoryReportAddsTheLastGameWhenThereIsOne) {
  const HistoryFile no_rounds;
  // The report without friends serves as the baseline, so this test does not depend on how that
  // text is worded.
  const std::string alone = history_report(no_rounds, false);
  EXPECT_EQ(history_report(no_rounds, false, read_friends_file(path)), alone) << "no file: nothing added";
  write_bytes(path, "[]");
  EXPECT_EQ(history_report(no_rounds, false, read_friends_file(path)), alone) << "no game: nothing added";
  ASSERT_TRUE(save_friends_game(path, ana_and_luis("2027-01-02T10:00:00")).stored);
  ASSERT_TRUE(save_friends_game(path, game_on("costa_brava", {player("Eva", {3}), player("Ana", {4})},
                                              "2027-01-03T10:00:00")).stored);
  // Two games are stored, but only the later one may be told.
  EXPECT_EQ(history_report(no_rounds, false, read_friends_file(path)),
            alone + " Última partida con amigos, en Costa Brava: Eva 3 golpes, Ana 4.");
  // Overwrites the good file directly: the damaged text must replace the sentence while the
  // player's own report stays in front of it.
  write_bytes(path, "damaged");
  EXPECT_EQ(history_report(no_rounds, false, read_friends_file(path)), alone + " " + std::string(FRIENDS_DAMAGED_TEXT));
}

}  // namespace
}  // namespace brivelo

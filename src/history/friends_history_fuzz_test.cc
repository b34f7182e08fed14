// Mutated friends.json files through read_friends_file, the report's sentence and
// save_friends_game: no crash, no exception, every game read is one the report can tell, and a
// save keeps every element of an array (the newest thirty).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "history/friends_history.h"
#include "paths/testing/json_mutator.h"
#include "paths/testing/scratch_dir.h"

namespace brivelo {
namespace {

using testing::FuzzBudget;
using testing::JsonMutator;
using testing::read_bytes;
using testing::ScratchDir;
using testing::write_bytes;

constexpr std::uint64_t SEED = 0xF12E2027;
constexpr std::size_t ITERATIONS = 50000;
constexpr std::chrono::seconds TIME_BUDGET{5};
constexpr std::size_t SAVE_EVERY = 40;  // saves flush to disk: only some iterations save

std::vector<std::string> seed_files() {
  const std::string game =
      R"({"date": "2027-01-02T10:00:00", "course_id": "campo_verde", "players": [)"
      R"({"name": "Ana", "strokes": [4, 4, 4, 4, 4, 4], "total_strokes": 24},)"
      R"( {"name": "Luis", "strokes": [5, 4, 5, 4, 5, 4], "total_strokes": 27}]})";
  return {"[\n  " + game + "\n]", "[" + game + ", " + game + "]",
          R"([{"course_id": "x", "players": [{"name": "", "strokes": [], "total_strokes": -3}], "y": null}])",
          "[]", "{}", "[1, \"x\"]", "[{\"players\": ["};
}

TEST(FriendsFuzzTest, MutatedFilesNeverBreakTheReaderTheSentenceOrTheSave) {
  ScratchDir dir(ScratchDir::memory_parent());
  const auto path = dir / "friends.json";
  JsonMutator mutator(SEED, seed_files());
  FuzzBudget budget(ITERATIONS, TIME_BUDGET);
  std::size_t with_games = 0;
  while (budget.next()) {
    const std::string content = mutator.next();
    SCOPED_TRACE("iteration " + std::to_string(budget.done()));
    write_bytes(path, content);
    const FriendsFile file = read_friends_file(path);  // noexcept: an escaping exception ends the test
    for (const FriendsGameRecord& game : file.games) {
      ASSERT_FALSE(game.players.empty());
      EXPECT_EQ(friends_game_from_json(game.as_read), game);
    }
    with_games += file.games.empty() ? 0 : 1;
    std::string sentence;
    EXPECT_NO_THROW(sentence = friends_report_sentence(file));
    EXPECT_EQ(sentence.empty(), file.state != FileState::unreadable && file.state != FileState::damaged &&
                                    file.games.empty());

    if (budget.done() % SAVE_EVERY == 0) {
      const FriendsGameRecord game{"2027-06-01T12:00:00", "sierra_alta", {{"Eva", {3, 4}, 7}}, nullptr};
      ASSERT_TRUE(save_friends_game(path, game).stored);
      const std::optional<Json> before = parse_json_text(content);
      const std::size_t elements_before = before && before->is_array() ? before->size() : 0;
      const std::string written = read_bytes(path);
      const Json after = parse_json_text(written).value_or(Json());
      ASSERT_TRUE(after.is_array());
      ASSERT_EQ(after.size(), std::min(elements_before + 1, MAX_FRIENDS_GAMES));
      EXPECT_EQ(json_text(after), written);
      for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.path() != path) std::filesystem::remove(entry.path());  // set-aside copies
      }
    }
    if (HasFailure()) break;
  }
  RecordProperty("iterations", static_cast<int>(budget.done()));
  EXPECT_GT(budget.done(), 100u);
  EXPECT_GT(with_games, 0u);  // the mutations also leave usable files, not only garbage
}

}  // namespace
}  // namespace brivelo

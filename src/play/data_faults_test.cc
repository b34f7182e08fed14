// Data files that fight back, seen from the whole game: rounds played by the scripted player
// through the keys while history.json and achievements.json are unreadable, cannot be
// replaced, or run out of room halfway through a save. The game must go on as usual, leave
// the previous files exactly as they were, keep every round and achievement it earned, and
// store all of them at the first save that can succeed.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "achievements/achievements.h"
#include "game/courses.h"
#include "history/history.h"
#include "play/play_flow.h"
#include "play/testing/fakes.h"
#include "play/testing/scripted_player.h"

namespace brivelo::testing {
namespace {

namespace fs = std::filesystem;

// Files in the data folder whose names start with `prefix`, with their contents.
std::vector<std::string> contents_of(const fs::path& dir, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix)) continue;
    out.push_back(entry.is_directory() ? "<folder>" : FlowHarness::read_file(entry.path()));
  }
  return out;
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) out.insert(entry.path().filename().string());
  return out;
}

// Plays one round on the first course, sound and steady: it ends dry ("Pies secos").
PlayedRound play(FlowHarness& h) {
  ScriptedPlayer player(h);
  PlayedRound round = player.play_round(COURSES[0]);
  for (const std::string& p : round_problems(h.speech, round)) ADD_FAILURE() << p;
  return round;
}

// ---- Unreadable files at start -------------------------------------------------------------------

struct BadFile {
  const char* name;
  std::string content;  // "<folder>": a folder stands where the file should be
};

std::vector<BadFile> bad_files() {
  return {
      {"garbage", "\xff\xfe garbage \x01"},
      {"truncated", "[\n  {\n    \"date\": \"2026-01-01T10:00:00\",\n    \"course_id\": \"campo_"},
      {"wrong shape", "{\"rounds\": [], \"ids\": [\"pies_secos\"]}"},
      {"array of numbers", "[1, 2, 3]"},
      {"deeply nested", std::string(100000, '[') + std::string(100000, ']')},
      {"very large", "[" + std::string(9u << 20, ' ') + "]"},
      {"not UTF-8", "[\"ni\xf1o\"]"},
      {"empty", ""},
      {"folder", "<folder>"},
  };
}

TEST(DataFaults, UnreadableFilesAtStartAreSetAsideWholeAndPlayGoesOn) {
  for (const BadFile& bad : bad_files()) {
    SCOPED_TRACE(bad.name);
    FlowHarness h;
    for (const fs::path& file : {h.history_path(), h.achievements_path()}) {
      if (bad.content == "<folder>") {
        fs::create_directory(file);
        FlowHarness::write_file(file / "inside", "kept");
      } else {
        FlowHarness::write_file(file, bad.content);
      }
    }
    h.boot_ready();
    EXPECT_TRUE(h.flow().unlocked_achievements().empty());
    const PlayedRound round = play(h);

    const History history = load_history(h.history_path());
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].total_strokes, round.total_strokes);
    EXPECT_TRUE(h.flow().unlocked_achievements().contains("pies_secos"));
    EXPECT_EQ(load_unlocked(h.achievements_path()), h.flow().unlocked_achievements());
    // The unreadable files were moved aside, byte for byte, never overwritten.
    EXPECT_EQ(contents_of(h.dir.path(), "history.json.corrupt-"), std::vector<std::string>{bad.content});
    EXPECT_EQ(contents_of(h.dir.path(), "achievements.json.corrupt-"),
              std::vector<std::string>{bad.content});
  }
}

// ---- Saves that fail at the end of a round ---------------------------------------------------------

TEST(DataFaults, RoundsAndAchievementsThatCannotBeSavedAreStoredAtTheNextChance) {
  FlowHarness h;
  h.write_history({{"campo_verde", 30, 23}, {"campo_verde", 29, 23}});
  FlowHarness::write_file(h.achievements_path(), "[\n  \"buen_conductor\"\n]");
  const std::string history_before = FlowHarness::read_file(h.history_path());
  const std::string achievements_before = FlowHarness::read_file(h.achievements_path());
  // A folder where each save writes its temporary file: every save fails (even as root).
  fs::create_directory(h.dir.path() / "history.json.tmp");
  fs::create_directory(h.dir.path() / "achievements.json.tmp");

  h.boot_ready();
  std::vector<PlayedRound> rounds = {play(h), play(h)};
  EXPECT_EQ(FlowHarness::read_file(h.history_path()), history_before);
  EXPECT_EQ(FlowHarness::read_file(h.achievements_path()), achievements_before);
  EXPECT_TRUE(h.flow().unlocked_achievements().contains("pies_secos"));
  EXPECT_TRUE(h.flow().unlocked_achievements().contains("buen_conductor"));
  EXPECT_EQ(h.flow().phase(), Phase::menu);

  fs::remove(h.dir.path() / "history.json.tmp");
  fs::remove(h.dir.path() / "achievements.json.tmp");
  rounds.push_back(play(h));

  const History history = load_history(h.history_path());
  ASSERT_EQ(history.size(), 5u);
  EXPECT_EQ(history[0].total_strokes, 30);
  EXPECT_EQ(history[1].total_strokes, 29);
  for (std::size_t i = 0; i < rounds.size(); ++i) {
    EXPECT_EQ(history[2 + i].total_strokes, rounds[i].total_strokes) << "round " << i;
  }
  EXPECT_EQ(load_unlocked(h.achievements_path()), h.flow().unlocked_achievements());
  EXPECT_EQ(names_in(h.dir.path()), (std::set<std::string>{"achievements.json", "history.json"}));
}

// ---- The disk fills up in the middle of a save -----------------------------------------------------

// Limits the size of any file this process writes, as a full disk does: a write reaches the
// limit, then fails (with SIGXFSZ ignored, as a failing write rather than a killed process).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &_saved);
    _old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = _saved;
    limit.rlim_cur = bytes;
    _active = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &_saved);
    std::signal(SIGXFSZ, _old_handler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool active() const { return _active; }

 private:
  rlimit _saved{};
  void (*_old_handler)(int) = SIG_DFL;
  bool _active = false;
};

TEST(DataFaults, ASaveThatRunsOutOfRoomHalfwayLosesNothing) {
  FlowHarness h;
  h.write_history({{"campo_verde", 30, 23}, {"campo_verde", 29, 23}});
  const std::string history_before = FlowHarness::read_file(h.history_path());
  // An achievements file as large as the history (an id from a later version of the game,
  // kept and written back), so that any larger save of either file runs out of room.
  const std::string future_id(history_before.size() - 8, 'x');
  FlowHarness::write_file(h.achievements_path(), "[\n  \"" + future_id + "\"\n]");
  const std::string achievements_before = FlowHarness::read_file(h.achievements_path());
  h.boot_ready();

  std::vector<PlayedRound> rounds;
  {
    // Room for what is there and a few bytes more; any achievement adds at least 14.
    FileSizeLimit full(std::max(history_before.size(), achievements_before.size()) + 4);
    ASSERT_TRUE(full.active());
    rounds.push_back(play(h));
  }
  EXPECT_EQ(FlowHarness::read_file(h.history_path()), history_before);
  EXPECT_EQ(FlowHarness::read_file(h.achievements_path()), achievements_before);
  EXPECT_TRUE(h.flow().unlocked_achievements().contains("pies_secos"));
  EXPECT_EQ(names_in(h.dir.path()), (std::set<std::string>{"achievements.json", "history.json"}))
      << "a half-written temporary was left behind";

  rounds.push_back(play(h));  // room again
  const History history = load_history(h.history_path());
  ASSERT_EQ(history.size(), 4u);
  EXPECT_EQ(history[2].total_strokes, rounds[0].total_strokes);
  EXPECT_EQ(history[3].total_strokes, rounds[1].total_strokes);
  const AchievementSet stored = load_unlocked(h.achievements_path());
  EXPECT_EQ(stored, h.flow().unlocked_achievements());
  EXPECT_TRUE(stored.contains(future_id));
  EXPECT_TRUE(stored.contains("pies_secos"));
}

}  // namespace
}  // namespace brivelo::testing

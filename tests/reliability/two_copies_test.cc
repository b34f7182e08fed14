// Two copies of the game on one data folder, each in its own process, playing whole rounds
// through the keys at the same time: every round both finished and every achievement both
// earned must be in the files at the end, because each save adds to what the other stored.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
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

constexpr int COPIES = 2;
constexpr int ROUNDS_EACH = 3;

// One copy of the game: plays its rounds once `go` closes, then writes what it earned to
// `report` (the strokes of each round on one line, then its unlocked ids). Exit status 0 when
// every round went as the scripted player expects.
int run_copy(const fs::path& data, const fs::path& report, int go, std::uint64_t seed) {
  FlowHarness h;
  h.history_file = data / "history.json";
  h.achievements_file = data / "achievements.json";
  queue_random_draws(h, seed, 2000);
  char byte = 0;
  if (::read(go, &byte, 1) != 0) return 4;
  h.boot_ready();
  std::ofstream out(report);
  int problems = 0;
  for (int i = 0; i < ROUNDS_EACH; ++i) {
    ScriptedPlayer player(h);
    const PlayedRound round = player.play_round(COURSES[0]);
    problems += static_cast<int>(round_problems(h.speech, round).size());
    if (round.summary.find(ROUND_NOT_SAVED) != std::string::npos) ++problems;
    out << round.total_strokes << ' ';
  }
  out << '\n';
  for (const std::string& id : h.flow().unlocked_achievements()) out << id << '\n';
  return problems == 0 ? 0 : 5;
}

TEST(TwoCopies, PlayingAtOnceKeepsEveryRoundAndAchievementOfBoth) {
  TempDir dir;
  const fs::path data = dir.path() / "data";
  fs::create_directory(data);
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> children;
  for (int copy = 0; copy < COPIES; ++copy) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(go[1]);
      const fs::path report = dir.path() / ("copy-" + std::to_string(copy));
      ::_exit(run_copy(data, report, go[0], 1000 + static_cast<std::uint64_t>(copy)));
    }
    children.push_back(child);
  }
  ::close(go[0]);
  ::close(go[1]);  // both copies start now
  for (const pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  std::multiset<std::int64_t> played;
  AchievementSet earned;
  for (int copy = 0; copy < COPIES; ++copy) {
    std::ifstream in(dir.path() / ("copy-" + std::to_string(copy)));
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    std::istringstream strokes(line);
    std::int64_t total = 0;
    int rounds = 0;
    while (strokes >> total) {
      played.insert(total);
      ++rounds;
    }
    EXPECT_EQ(rounds, ROUNDS_EACH) << copy;
    while (std::getline(in, line)) earned.insert(line);
  }
  std::multiset<std::int64_t> stored;
  for (const RoundRecord& round : load_history(data / "history.json")) stored.insert(round.total_strokes);
  EXPECT_EQ(stored, played);
  EXPECT_TRUE(earned.contains("pies_secos"));
  EXPECT_EQ(load_unlocked(data / "achievements.json"), earned);
  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator(data)) files.insert(entry.path().filename().string());
  EXPECT_EQ(files, (std::set<std::string>{"achievements.json", "history.json"}));
}

}  // namespace
}  // namespace brivelo::testing

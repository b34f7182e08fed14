// The data folder on a real small file system (tmpfs, in a private mount namespace of this test
// process, so nothing is seen outside it): the disk fills up in the middle of a history save,
// the folder becomes read-only in the middle of play, the game's folder is read-only from the
// start (the files go to the player's personal folder) and no folder can be written at all. Whole rounds are played through the
// keys. The previous files must stay as they were, nothing earned may be lost, and once there
// is room again (or the folder is writable) the next round end stores everything.
// Needs the right to make mounts (root, or a user namespace); skipped otherwise.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "achievements/achievements.h"
#include "game/courses.h"
#include "history/history.h"
#include "paths/data_location.h"
#include "play/play_flow.h"
#include "play/testing/fakes.h"
#include "play/testing/scripted_player.h"

namespace brivelo::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t PAGE = 4096;  // tmpfs hands out space in pages

// A tmpfs of `size` bytes mounted on `dir` in this process's own mount namespace.
class SmallDisk {
 public:
  SmallDisk(const fs::path& dir, std::size_t size) : _dir(dir) {
    fs::create_directories(dir);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      _why_not = std::string("no private mount namespace: ") + std::strerror(errno);
      return;
    }
    const std::string options = "size=" + std::to_string(size);
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      _why_not = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
      return;
    }
    _mounted = true;
  }
  ~SmallDisk() {
    if (_mounted) ::umount2(_dir.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  const std::string& why_not() const { return _why_not; }
  bool mounted() const { return _mounted; }

  bool set_read_only(bool read_only) {
    const unsigned long flags = MS_REMOUNT | (read_only ? MS_RDONLY : 0);
    return ::mount("tmpfs", _dir.c_str(), "tmpfs", flags, nullptr) == 0;
  }

  // Fills the disk with a filler file, then gives back `free_pages` pages.
  void fill_leaving(std::size_t free_pages) {
    const fs::path filler = _dir / "filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::vector<char> page(PAGE, 'f');
    off_t size = 0;
    while (::write(fd, page.data(), PAGE) == static_cast<ssize_t>(PAGE)) size += PAGE;
    ASSERT_EQ(errno, ENOSPC);
    ASSERT_EQ(::ftruncate(fd, size - static_cast<off_t>(free_pages * PAGE)), 0);
    ::close(fd);
  }
  void empty_filler() { fs::remove(_dir / "filler"); }

 private:
  fs::path _dir;
  bool _mounted = false;
  std::string _why_not;
};

PlayedRound play(FlowHarness& h) {
  ScriptedPlayer player(h);
  PlayedRound round = player.play_round(COURSES[0]);
  for (const std::string& p : round_problems(h.speech, round)) ADD_FAILURE() << p;
  return round;
}

class DataMountsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _disk = std::make_unique<SmallDisk>(data(), 256 * 1024);
    if (!_disk->mounted()) GTEST_SKIP() << _disk->why_not();
    h.history_file = data() / "history.json";
    h.achievements_file = data() / "achievements.json";
  }
  void TearDown() override { _disk.reset(); }
  fs::path data() const { return h.dir.path() / "data"; }

  FlowHarness h;
  std::unique_ptr<SmallDisk> _disk;
};

TEST_F(DataMountsTest, TheDiskFillsUpInTheMiddleOfAHistorySave) {
  // Twenty stored rounds: about two pages; one page free, so the new history (a few bytes
  // over two pages) runs out of room halfway through.
  std::vector<StoredRound> stored(20, StoredRound{"campo_verde", 28, 23});
  h.write_history(stored);
  const std::string history_before = FlowHarness::read_file(h.history_path());
  ASSERT_GT(history_before.size(), PAGE);
  _disk->fill_leaving(1);
  h.boot_ready();

  const PlayedRound first = play(h);
  EXPECT_EQ(FlowHarness::read_file(h.history_path()), history_before);
  for (const auto& entry : fs::directory_iterator(data()))
    EXPECT_FALSE(entry.path().filename().string().starts_with("history.json.tmp")) << entry.path();
  EXPECT_TRUE(h.flow().unlocked_achievements().contains("pies_secos"));

  _disk->empty_filler();
  const PlayedRound second = play(h);
  const History history = load_history(h.history_path());
  ASSERT_EQ(history.size(), 22u);
  EXPECT_EQ(history[20].total_strokes, first.total_strokes);
  EXPECT_EQ(history[21].total_strokes, second.total_strokes);
  EXPECT_EQ(load_unlocked(h.achievements_path()), h.flow().unlocked_achievements());
}

TEST_F(DataMountsTest, TheFolderTurnsReadOnlyDuringPlay) {
  h.write_history({{"campo_verde", 30, 23}});
  FlowHarness::write_file(h.achievements_path(), "[\n  \"buen_conductor\"\n]");
  const std::string history_before = FlowHarness::read_file(h.history_path());
  const std::string achievements_before = FlowHarness::read_file(h.achievements_path());
  h.boot_ready();
  ASSERT_TRUE(_disk->set_read_only(true)) << std::strerror(errno);

  std::vector<PlayedRound> rounds = {play(h), play(h)};
  for (const PlayedRound& round : rounds) {
    EXPECT_NE(round.summary.find(ROUND_NOT_SAVED), std::string::npos) << round.summary;
  }
  // The menu's reports still read the files.
  h.press(KEY_DOWN);
  h.press(KEY_DOWN);
  h.press(KEY_DOWN);
  h.press(KEY_DOWN);
  h.press(KEY_DOWN);
  h.press(KEY_RETURN);  // "Historial de puntuaciones"
  ASSERT_EQ(load_history(h.history_path()).size(), 1u);
  EXPECT_EQ(h.speech.last(), history_report(load_history(h.history_path())));
  h.press(KEY_UP);
  h.press(KEY_UP);
  h.press(KEY_UP);
  h.press(KEY_UP);
  h.press(KEY_UP);
  EXPECT_EQ(FlowHarness::read_file(h.history_path()), history_before);
  EXPECT_EQ(FlowHarness::read_file(h.achievements_path()), achievements_before);

  ASSERT_TRUE(_disk->set_read_only(false)) << std::strerror(errno);
  rounds.push_back(play(h));
  EXPECT_EQ(rounds.back().summary.find(ROUND_NOT_SAVED), std::string::npos) << rounds.back().summary;
  const History history = load_history(h.history_path());
  ASSERT_EQ(history.size(), 4u);
  for (std::size_t i = 0; i < rounds.size(); ++i) {
    EXPECT_EQ(history[1 + i].total_strokes, rounds[i].total_strokes) << i;
  }
  const AchievementSet stored = load_unlocked(h.achievements_path());
  EXPECT_EQ(stored, h.flow().unlocked_achievements());
  EXPECT_TRUE(stored.contains("buen_conductor"));
  EXPECT_TRUE(stored.contains("pies_secos"));
}

// Counts the utterances that are exactly text.
std::size_t times_said(const FakeSpeech& speech, std::string_view text) {
  const std::vector<std::string> texts = speech.texts();
  return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), std::string(text)));
}

// Points the harness's data files into dir.
void use_folder(FlowHarness& h, const fs::path& dir, bool made_now) {
  h.history_file = dir / "history.json";
  h.achievements_file = dir / "achievements.json";
  h.announce_personal_folder = made_now;
}

TEST_F(DataMountsTest, AReadOnlyGameFolderSendsTheFilesToThePersonalFolder) {
  h.write_history({{"campo_verde", 30, 23}});
  FlowHarness::write_file(h.achievements_path(), "[\n  \"buen_conductor\"\n]");
  const std::string history_beside = FlowHarness::read_file(h.history_path());
  ASSERT_TRUE(_disk->set_read_only(true)) << std::strerror(errno);
  const fs::path personal = h.dir.path() / "home" / ".local" / "share" / "brivelo";

  // First run: the personal folder is made, with the files that were beside the game.
  const DataLocation first = choose_data_location(data(), personal);
  EXPECT_EQ(first.dir, personal);
  EXPECT_TRUE(first.made_now);
  EXPECT_TRUE(first.writable);
  use_folder(h, first.dir, first.made_now);
  h.boot_ready();
  EXPECT_EQ(times_said(h.speech, PERSONAL_FOLDER_NOTICE), 1u);
  EXPECT_TRUE(h.flow().unlocked_achievements().contains("buen_conductor"));
  const PlayedRound round = play(h);
  EXPECT_EQ(round.summary.find(ROUND_NOT_SAVED), std::string::npos) << round.summary;
  EXPECT_EQ(times_said(h.speech, ACHIEVEMENT_NOT_SAVED), 0u);
  EXPECT_EQ(times_said(h.speech, PERSONAL_FOLDER_NOTICE), 1u);
  const History history = load_history(personal / "history.json");
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].total_strokes, 30);
  EXPECT_EQ(history[1].total_strokes, round.total_strokes);
  const AchievementSet stored = load_unlocked(personal / "achievements.json");
  EXPECT_TRUE(stored.contains("buen_conductor"));
  EXPECT_TRUE(stored.contains("pies_secos"));
  EXPECT_EQ(FlowHarness::read_file(data() / "history.json"), history_beside);

  // Next run: the same folder, read first; the player is not told again.
  const DataLocation second = choose_data_location(data(), personal);
  EXPECT_EQ(second.dir, personal);
  EXPECT_FALSE(second.made_now);
  FlowHarness next;
  use_folder(next, second.dir, second.made_now);
  next.boot_ready();
  EXPECT_EQ(times_said(next.speech, PERSONAL_FOLDER_NOTICE), 0u);
  EXPECT_EQ(next.flow().unlocked_achievements(), stored);
  for (int i = 0; i < 5; ++i) next.press(KEY_DOWN);
  next.press(KEY_RETURN);  // "Historial de puntuaciones"
  EXPECT_TRUE(next.speech.last().starts_with("Jugaste 2 rondas en total.")) << next.speech.last();
}

TEST_F(DataMountsTest, NoWritableFolderAtAllIsToldAndEverythingIsKeptForLater) {
  h.write_history({{"campo_verde", 30, 23}});
  const std::string history_before = FlowHarness::read_file(h.history_path());
  ASSERT_TRUE(_disk->set_read_only(true)) << std::strerror(errno);
  FlowHarness::write_file(h.dir.path() / "plain", "x");  // no personal folder can be made under it
  const DataLocation location = choose_data_location(data(), h.dir.path() / "plain" / "brivelo");
  EXPECT_EQ(location.dir, data());
  EXPECT_FALSE(location.writable);
  EXPECT_FALSE(location.made_now);
  use_folder(h, location.dir, location.made_now);

  h.boot_ready();
  EXPECT_EQ(times_said(h.speech, PERSONAL_FOLDER_NOTICE), 0u);
  const PlayedRound round = play(h);
  EXPECT_NE(round.summary.find(". " + std::string(ROUND_NOT_SAVED) + " "), std::string::npos) << round.summary;
  const std::size_t announced = achievement_announcements(h.speech).size();
  EXPECT_GE(announced, 1u);
  EXPECT_EQ(times_said(h.speech, ACHIEVEMENT_NOT_SAVED), announced);
  EXPECT_EQ(FlowHarness::read_file(h.history_path()), history_before);
  EXPECT_FALSE(fs::exists(h.achievements_path()));

  // The folder can be written again by the time the window closes: the last attempt stores all.
  ASSERT_TRUE(_disk->set_read_only(false)) << std::strerror(errno);
  h.flow().on_close();
  const History history = load_history(h.history_path());
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[1].total_strokes, round.total_strokes);
  EXPECT_EQ(load_unlocked(h.achievements_path()), h.flow().unlocked_achievements());
}

}  // namespace
}  // namespace brivelo::testing

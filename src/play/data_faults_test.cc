// Data files that fight back, seen from the whole game: rounds played by the scripted player
// through the keys while history.json and achievements.json are unreadable, cannot be
// replaced, or run out of room halfway through a save. The game must go on as usual, leave
// the previous files exactly as they were, keep every round and achievement it earned, and
// store all of them at the first save that can succeed.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "achievements/achievements.h"
#include "game/courses.h"
#include "history/history.h"
#include "paths/folder_lock.h"
#include "paths/json_file.h"
#include "paths/testing/as_player.h"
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
    // The unreadable files were moved aside, byte for byte, never overwritten; a history that
    // is valid but very large is no damage: its newest rounds (here none) are kept.
    const bool valid_history = std::string_view(bad.name) == "very large";
    EXPECT_EQ(contents_of(h.dir.path(), "history.json.corrupt-"),
              valid_history ? std::vector<std::string>{} : std::vector<std::string>{bad.content});
    EXPECT_EQ(contents_of(h.dir.path(), "achievements.json.corrupt-"),
              std::vector<std::string>{bad.content});
  }
}

// ---- One record of the wrong type among good ones --------------------------------------------------

// Each bad record would, if it counted, be the best round on Campo Verde, unlock Sierra Alta,
// or bring the count to ten rounds; the bad ids would hide "Pies secos" from its award.
TEST(DataFaults, OneBadRecordCostsOnlyItself) {
  const std::string bad_rounds[] = {
      R"({"date": "2026-01-01T10:00:00", "course_id": "campo_verde", "total_strokes": "5", "diff": -18})",
      R"({"date": "2026-01-01T10:00:00", "course_id": "costa_brava", "total_strokes": 31.5, "diff": 8})",
      R"({"date": "2026-01-01T10:00:00", "course_id": "costa_brava", "total_strokes": 123456789012345678901234567890, "diff": 1})",
  };
  for (const std::string& bad : bad_rounds) {
    SCOPED_TRACE(bad);
    FlowHarness h;
    // Eight good rounds on Campo Verde, best 15, with the bad record in the middle.
    h.write_history(std::vector<StoredRound>(8, StoredRound{"campo_verde", 15, 23}));
    std::string history = FlowHarness::read_file(h.history_path());
    const std::size_t middle = history.find("  },\n", history.size() / 2) + 5;
    history.insert(middle, "  " + bad + ",\n");
    FlowHarness::write_file(h.history_path(), history);
    FlowHarness::write_file(h.achievements_path(), "[\n  \"buen_conductor\",\n  7,\n  [\"pies_secos\"]\n]");
    ASSERT_EQ(load_history(h.history_path()).size(), 8u);

    h.boot_ready();
    EXPECT_EQ(h.flow().unlocked_achievements(), AchievementSet{"buen_conductor"});
    // The history report speaks the eight good rounds only.
    for (int i = 0; i < 5; ++i) h.press(KEY_DOWN);
    h.press(KEY_RETURN);
    EXPECT_TRUE(h.speech.last().starts_with("Jugaste 8 rondas en total. Mejor resultado: 15 golpes en Campo Verde,"))
        << h.speech.last();
    EXPECT_NE(h.speech.last().find("Campos desbloqueados: Campo Verde, Costa Brava. Terminá una ronda en Costa Brava"),
              std::string::npos) << h.speech.last();
    for (int i = 0; i < 5; ++i) h.press(KEY_UP);

    const PlayedRound round = play(h);
    EXPECT_NE(round.summary.find("Tu mejor resultado en este campo sigue siendo 15 golpes."), std::string::npos)
        << round.summary;
    EXPECT_EQ(round.summary.find("Sierra Alta"), std::string::npos) << round.summary;
    EXPECT_EQ(round.summary.find(ROUND_NOT_SAVED), std::string::npos);
    const std::vector<std::string> earned = achievement_announcements(h.speech);
    EXPECT_TRUE(std::count(earned.begin(), earned.end(),
                           "¡Logro desbloqueado! Pies secos: Terminar una ronda completa sin caer al agua."));
    EXPECT_FALSE(h.flow().unlocked_achievements().contains("jugador_constante")) << "nine good rounds, not ten";

    // Both files keep the bad entries exactly as read, and gained what was earned.
    const std::string stored = FlowHarness::read_file(h.history_path());
    const Json elements = parse_json_text(stored).value_or(Json());
    ASSERT_TRUE(elements.is_array()) << stored;
    EXPECT_EQ(std::count(elements.begin(), elements.end(), *parse_json_text(bad)), 1) << stored;
    EXPECT_EQ(load_history(h.history_path()).size(), 9u);
    const std::string ids = FlowHarness::read_file(h.achievements_path());
    EXPECT_TRUE(ids.ends_with("\",\n  7,\n  [\n    \"pies_secos\"\n  ]\n]")) << ids;
    EXPECT_EQ(load_unlocked(h.achievements_path()), h.flow().unlocked_achievements());
    EXPECT_TRUE(h.flow().unlocked_achievements().contains("pies_secos"));
    EXPECT_TRUE(contents_of(h.dir.path(), "history.json.corrupt-").empty());
    EXPECT_TRUE(contents_of(h.dir.path(), "achievements.json.corrupt-").empty());
  }
}

// ---- Telling the player where the files go -----------------------------------------------------------

TEST(DataFaults, PersonalFolderNoticeIsQueuedOnceAfterTheMenu) {
  for (const bool made_now : {true, false}) {
    SCOPED_TRACE(made_now);
    FlowHarness h;
    h.announce_personal_folder = made_now;
    h.boot_ready();
    ASSERT_GE(h.speech.said.size(), 1u);
    EXPECT_TRUE(h.speech.said[0].text.starts_with("Menú principal."));
    if (made_now) {
      ASSERT_EQ(h.speech.said.size(), 2u);
      EXPECT_EQ(h.speech.said[1].text, PERSONAL_FOLDER_NOTICE);
      EXPECT_FALSE(h.speech.said[1].interrupt) << "heard after the menu, not cutting it off";
    }
    play(h);  // back to the menu with its introduction: not told again
    const std::vector<std::string> texts = h.speech.texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), std::string(PERSONAL_FOLDER_NOTICE)), made_now ? 1 : 0);
  }
}

// ---- Files the player cannot read now ---------------------------------------------------------

// The player's own history.json and achievements.json at mode 000, the game run as a normal
// user (a child as "nobody" when the tests run as root): both reports say the file cannot be
// read, a round's end says it could not be stored, nothing is set aside or replaced (the files
// stay byte for byte, mode 000), and once the files can be read again the kept round and
// achievements join what they held. The child answers with the number of the first check that
// failed.
// Moves the menu's selection up to the row of `action`.
void go_to(FlowHarness& h, MenuAction action) {
  for (std::size_t i = 0; i < MENU_ITEMS.size() && MENU_ITEMS[static_cast<std::size_t>(h.flow().menu_index())].action != action; ++i)
    h.press(KEY_UP);
}

int unreadable_files_in_play() {
  FlowHarness h;
  h.write_history({{"campo_verde", 30, 23}, {"costa_brava", 29, 23}});
  FlowHarness::write_file(h.achievements_path(), "[\n  \"hoyo_en_uno\"\n]");
  const std::string history_before = FlowHarness::read_file(h.history_path());
  const std::string achievements_before = FlowHarness::read_file(h.achievements_path());
  ::chmod(h.history_path().c_str(), 0);
  ::chmod(h.achievements_path().c_str(), 0);

  h.boot_ready();
  go_to(h, MenuAction::history);
  h.press(KEY_RETURN);
  if (h.speech.last() != HISTORY_UNREADABLE_TEXT) return 1;
  go_to(h, MenuAction::achievements);
  h.press(KEY_RETURN);
  if (h.speech.last() != ACHIEVEMENTS_UNREADABLE_TEXT) return 2;
  const PlayedRound first = play(h);
  if (first.summary.find(std::string(ROUND_NOT_SAVED)) == std::string::npos) return 3;
  const std::vector<std::string> texts = h.speech.texts();
  if (std::find(texts.begin(), texts.end(), std::string(ACHIEVEMENT_NOT_SAVED)) == texts.end()) return 4;
  h.flow().on_close();  // the last attempt fails as well, and changes nothing
  struct stat info {};
  for (const fs::path& file : {h.history_path(), h.achievements_path()}) {
    if (::stat(file.c_str(), &info) != 0 || (info.st_mode & 07777) != 0) return 5;
  }
  ::chmod(h.history_path().c_str(), 0600);
  ::chmod(h.achievements_path().c_str(), 0600);
  if (FlowHarness::read_file(h.history_path()) != history_before) return 6;
  if (FlowHarness::read_file(h.achievements_path()) != achievements_before) return 7;
  if (contents_of(h.dir.path(), "history.json.corrupt-").size() +
          contents_of(h.dir.path(), "achievements.json.corrupt-").size() != 0)
    return 8;

  // Readable again: the achievements report reads the file once more, the next round end
  // stores the kept round before its own.
  h.speech.clear();
  go_to(h, MenuAction::achievements);
  h.press(KEY_RETURN);
  if (h.speech.last().find("Hoyo en uno") == std::string::npos ||
      h.speech.last().find("Pies secos") == std::string::npos)
    return 9;
  const PlayedRound second = play(h);
  if (second.summary.find(std::string(ROUND_NOT_SAVED)) != std::string::npos) return 10;
  const History history = load_history(h.history_path());
  if (history.size() != 4 || history[2].total_strokes != first.total_strokes) return 11;
  const AchievementSet stored = load_unlocked(h.achievements_path());
  if (!stored.contains("hoyo_en_uno") || !stored.contains("pies_secos")) return 12;
  return 0;
}

TEST(DataFaults, FilesThePlayerCannotReadAreToldNeverReplacedAndJoinedLater) {
  EXPECT_EQ(run_as_player(unreadable_files_in_play), 0)
      << "1/2: a report did not say the file cannot be read; 3/4: a failed save was not told; "
         "5-8: a file was changed, replaced or set aside; 9-12: kept rounds or achievements lost";
}

// ---- Saves that fail at the end of a round ---------------------------------------------------------

TEST(DataFaults, RoundsAndAchievementsThatCannotBeSavedAreStoredAtTheNextChance) {
  FlowHarness h;
  h.write_history({{"campo_verde", 30, 23}, {"campo_verde", 29, 23}});
  FlowHarness::write_file(h.achievements_path(), "[\n  \"buen_conductor\"\n]");
  const std::string history_before = FlowHarness::read_file(h.history_path());
  const std::string achievements_before = FlowHarness::read_file(h.achievements_path());
  // A folder in place of the folder's lock file: every save fails (even as root).
  fs::create_directory(h.dir.path() / LOCK_FILE_NAME);

  h.boot_ready();
  std::vector<PlayedRound> rounds = {play(h), play(h)};
  // The player is told: each round's end, and each new achievement right after its announcement.
  for (const PlayedRound& round : rounds) {
    EXPECT_NE(round.summary.find(". Total: " + std::to_string(round.total_strokes) + " golpes, "), std::string::npos);
    // Told right after the total, ahead of the scorecard.
    const std::size_t told = round.summary.find(". " + std::string(ROUND_NOT_SAVED) + " ");
    EXPECT_NE(told, std::string::npos) << round.summary;
    EXPECT_LT(told, round.summary.find(" Hoyo 1: ")) << round.summary;
  }
  std::size_t announced = 0;
  for (std::size_t i = 0; i < h.speech.said.size(); ++i) {
    if (!h.speech.said[i].text.starts_with("¡Logro desbloqueado! ")) continue;
    ++announced;
    ASSERT_LT(i + 1, h.speech.said.size());
    EXPECT_EQ(h.speech.said[i + 1].text, ACHIEVEMENT_NOT_SAVED);
    EXPECT_FALSE(h.speech.said[i + 1].interrupt);
  }
  const std::vector<std::string> texts = h.speech.texts();
  EXPECT_GE(announced, 1u);
  EXPECT_EQ(static_cast<std::size_t>(std::count(texts.begin(), texts.end(), std::string(ACHIEVEMENT_NOT_SAVED))),
            announced);
  EXPECT_EQ(FlowHarness::read_file(h.history_path()), history_before);
  EXPECT_EQ(FlowHarness::read_file(h.achievements_path()), achievements_before);
  EXPECT_TRUE(h.flow().unlocked_achievements().contains("pies_secos"));
  EXPECT_TRUE(h.flow().unlocked_achievements().contains("buen_conductor"));
  EXPECT_EQ(h.flow().phase(), Phase::menu);

  fs::remove(h.dir.path() / LOCK_FILE_NAME);
  h.speech.clear();
  rounds.push_back(play(h));
  EXPECT_EQ(rounds.back().summary.find(ROUND_NOT_SAVED), std::string::npos);
  const std::vector<std::string> later = h.speech.texts();
  EXPECT_EQ(std::count(later.begin(), later.end(), std::string(ACHIEVEMENT_NOT_SAVED)), 0);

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

// A damaged history or achievements file (a link to a file that is none of the game's, a
// folder, text that is not a list) is told by voice when the game starts, in the reports, and
// again when it is set aside, naming the copy; play goes on with a new file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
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

enum class Damage { link_to_passwd, folder, not_a_list };

void damage(const fs::path& file, Damage kind) {
  switch (kind) {
    case Damage::link_to_passwd: fs::create_symlink("/etc/passwd", file); break;
    case Damage::folder: fs::create_directory(file); break;
    case Damage::not_a_list: FlowHarness::write_file(file, "{\"rounds\": 3}"); break;
  }
}

// The one file in dir whose name starts with prefix (empty when there is none or several).
fs::path only_copy(const fs::path& dir, const std::string& prefix) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
  }
  return found.size() == 1 ? found[0] : fs::path();
}

std::string menu_row(FlowHarness& h, int downs) {
  for (int i = 0; i < downs; ++i) h.press(KEY_DOWN);
  h.press(KEY_RETURN);
  std::string heard = h.speech.last();
  for (int i = 0; i < downs; ++i) h.press(KEY_UP);
  return heard;
}

TEST(DamagedFilesTold, AtStartInTheReportsAndWhenSetAside) {
  const std::string passwd = FlowHarness::read_file("/etc/passwd");
  for (const Damage kind : {Damage::link_to_passwd, Damage::folder, Damage::not_a_list}) {
    SCOPED_TRACE(static_cast<int>(kind));
    FlowHarness h;
    damage(h.history_path(), kind);
    damage(h.achievements_path(), kind);
    h.boot_ready();
    // Queued after the menu's introduction, in this order.
    const auto& said = h.speech.said;
    ASSERT_GE(said.size(), 3u);
    EXPECT_TRUE(said[said.size() - 3].text.ends_with("Jugar una ronda nueva"));
    EXPECT_EQ(said[said.size() - 2].text, HISTORY_DAMAGED_NOTICE);
    EXPECT_EQ(said.back().text, ACHIEVEMENTS_DAMAGED_NOTICE);
    EXPECT_FALSE(said[said.size() - 2].interrupt);
    EXPECT_FALSE(said.back().interrupt);

    EXPECT_EQ(menu_row(h, 5), std::string(HISTORY_DAMAGED_TEXT) +
                                  " Campos desbloqueados: Campo Verde. Terminá una ronda en Campo Verde para "
                                  "desbloquear Costa Brava.");
    EXPECT_EQ(menu_row(h, 4), ACHIEVEMENTS_DAMAGED_TEXT);

    ScriptedPlayer player(h);
    const PlayedRound round = player.play_round(COURSES[0]);
    const fs::path history_copy = only_copy(h.dir.path(), "history.json.corrupt-");
    const fs::path achievements_copy = only_copy(h.dir.path(), "achievements.json.corrupt-");
    ASSERT_FALSE(history_copy.empty());
    ASSERT_FALSE(achievements_copy.empty());
    // The summary names the copy right after the total.
    EXPECT_NE(round.summary.find(" golpes, " ), std::string::npos);
    EXPECT_NE(round.summary.find(". " + history_set_aside_text(history_copy) + " ¡Es tu mejor resultado"),
              std::string::npos) << round.summary;
    // The first achievement's announcement is followed by where the old file went, once.
    std::vector<std::string> texts;
    for (const auto& s : said) texts.push_back(s.text);
    const auto first = std::find_if(texts.begin(), texts.end(),
                                    [](const std::string& t) { return t.starts_with("¡Logro desbloqueado!"); });
    ASSERT_NE(first, texts.end());
    ASSERT_NE(first + 1, texts.end());
    EXPECT_EQ(*(first + 1), achievements_set_aside_text(achievements_copy));
    EXPECT_EQ(std::count(texts.begin(), texts.end(), achievements_set_aside_text(achievements_copy)), 1);

    // New files in their place; the copies are what was there (a link is moved, never followed).
    EXPECT_EQ(load_history(h.history_path()).size(), 1u);
    EXPECT_TRUE(load_unlocked(h.achievements_path()).contains("pies_secos"));
    if (kind == Damage::link_to_passwd) {
      EXPECT_EQ(fs::read_symlink(history_copy), "/etc/passwd");
    }
    EXPECT_EQ(FlowHarness::read_file("/etc/passwd"), passwd);
    EXPECT_TRUE(menu_row(h, 5).starts_with("Jugaste 1 ronda en total.")) << h.speech.last();
  }
}

TEST(DamagedFilesTold, GoodFilesTellNothing) {
  FlowHarness h;
  h.write_history({{"campo_verde", 25}});
  FlowHarness::write_file(h.achievements_path(), "[\n  \"pies_secos\"\n]");
  h.boot_ready();
  EXPECT_TRUE(h.speech.last().ends_with("Jugar una ronda nueva")) << h.speech.last();
}

}  // namespace
}  // namespace brivelo::testing

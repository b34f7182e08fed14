// The main menu: moving, its label, its music, its rows, the reports and the awards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "play/play_flow.h"
#include "play/testing/fakes.h"

namespace brivelo {
namespace {

using testing::FlowHarness;
using testing::StoredRound;

// Drives the menu through key presses on a harness whose speech, view and audio are fakes, then
// checks what was said, shown and played. Each test builds its own harness and boots it to the
// menu's first row. The report tests put files in place before or after the boot, depending on
// when the game should read them. The award tests call the private achievement check through a
// peer and compare the stored file exactly.
const std::string MENU_WITH_INTRO =
    "Menú principal. Usa flecha arriba y flecha abajo para moverte, y Enter o espacio para "
    "elegir. Jugar una ronda nueva";

// Moves the selection to `row` from row 0 with Down presses.
void select_row(FlowHarness& h, int row) {
  // Counts from the current row, so it lands on `row` only when the selection is at the top. Every
  // press also speaks, which is why callers that count messages clear the speech afterwards.
  for (int i = 0; i < row; ++i) h.press(KEY_DOWN);
}

TEST(Menu, UpAndDownWrapAtBothEnds) {
  FlowHarness h;
  h.boot_ready();
  h.press(KEY_UP);
  EXPECT_EQ(h.flow().menu_index(), 8);
  EXPECT_EQ(h.speech.last(), "Salir");
  // A move interrupts, so quick presses do not pile up a queue of old rows.
  EXPECT_TRUE(h.speech.said.back().interrupt);
  h.press(KEY_DOWN);
  EXPECT_EQ(h.flow().menu_index(), 0);
  EXPECT_EQ(h.speech.last(), "Jugar una ronda nueva");
}

TEST(Menu, EveryRowIsSpokenInOrder) {
  FlowHarness h;
  h.boot_ready();
  // Drops what the boot said, leaving just the rows spoken by the presses.
  h.speech.clear();
  select_row(h, 9);
  EXPECT_EQ(h.speech.texts(),
            (std::vector<std::string>{"Modo práctica", "Controles", "Aprender los sonidos del juego",
                                      "Logros", "Historial de puntuaciones", "Jugar con amigos",
                                      "Calibrar el golpe",
                                      "Salir", "Jugar una ronda nueva"}));
}

TEST(Menu, LabelMarksTheSelectedRow) {
  FlowHarness h;
  h.boot_ready();
  EXPECT_EQ(h.view.menu_label,
            "> Jugar una ronda nueva\n  Modo práctica\n  Controles\n"
            "  Aprender los sonidos del juego\n  Logros\n  Historial de puntuaciones\n  Jugar con amigos\n  Calibrar el golpe\n  Salir");
  h.press(KEY_DOWN);
  EXPECT_EQ(h.view.menu_label,
            "  Jugar una ronda nueva\n> Modo práctica\n  Controles\n"
            "  Aprender los sonidos del juego\n  Logros\n  Historial de puntuaciones\n  Jugar con amigos\n  Calibrar el golpe\n  Salir");
}

TEST(Menu, ControlsRowHAndF1SpeakTheControlsWithInterrupt) {
  FlowHarness h;
  h.boot_ready();
  // Row 2 is the controls row, so Enter, space and the numpad's Enter all activate it, while H
  // works from any row.
  select_row(h, 2);
  h.speech.clear();
  h.press(KEY_RETURN);
  h.press(KEY_SPACE);       // twice in a row: the second cuts off the first
  h.press(KEY_H);
  h.press(KEY_NUMPAD_ENTER);
  // Stops the test here if a press was silent; the loop alone would pass on an empty list.
  ASSERT_EQ(h.speech.said.size(), 4u);
  for (const auto& u : h.speech.said) {
    EXPECT_EQ(u.text, CONTROLS_TEXT);
    EXPECT_TRUE(u.interrupt);
  }
  // Hearing the controls neither leaves the menu nor moves the selection.
  EXPECT_EQ(h.flow().phase(), Phase::menu);
  EXPECT_EQ(h.flow().menu_index(), 2);
}

TEST(Menu, ControlsTextIsTheGamesOwn) {
  // Checks the start, one sentence from the middle and the end, not the whole text.
  EXPECT_TRUE(CONTROLS_TEXT.starts_with("Controles durante un hoyo: C cambia de palo. "));
  EXPECT_NE(CONTROLS_TEXT.find(" Segundo toque: lo fijás donde esté en ese momento, cuanto más "
                               "arriba lo tomes, más fuerte sale. "),
            std::string_view::npos);
  EXPECT_TRUE(CONTROLS_TEXT.ends_with(
      "su lado indica hacia dónde conviene corregir la puntería, y se acelera cuanto más cerca "
      "está la bandera."));
}

TEST(Menu, EscapeAndOtherKeysDoNothing) {
  FlowHarness h;
  h.boot_ready();
  // Moves off row 0 first, so a key that wrongly reset the selection would show up below.
  h.press(KEY_DOWN);
  h.speech.clear();
  // The list needs a single element type, so the character is written as an int to match the key
  // codes.
  for (int key : {KEY_ESCAPE, KEY_BACK, KEY_LEFT, KEY_M, KEY_I, KEY_C, KEY_0, int{'X'}}) h.press(key);
  EXPECT_TRUE(h.speech.said.empty());
  EXPECT_EQ(h.flow().phase(), Phase::menu);
  EXPECT_EQ(h.flow().menu_index(), 1);
  EXPECT_EQ(h.audio.count("toggle_mute"), 0u);
}

TEST(Menu, QuitAsksTheWindowToClose) {
  FlowHarness h;
  h.boot_ready();
  // Up from the first row wraps to the last one, the quit row.
  h.press(KEY_UP);
  // Reaching the row is not enough: the close request comes with Enter.
  EXPECT_EQ(h.view.close_requests, 0);
  h.press(KEY_RETURN);
  EXPECT_EQ(h.view.close_requests, 1);
}

TEST(Menu, ReturningSelectsTheFirstRowAndStopsTheRoundsSounds) {
  FlowHarness h;
  h.boot_ready();
  // With no history stored, Enter goes straight to a round and no course list appears.
  h.press(KEY_RETURN);  // a round: music stopped, ambience on
  EXPECT_FALSE(h.audio.menu_music_playing());
  EXPECT_TRUE(h.audio.ambience_running);
  h.press(KEY_ESCAPE);
  EXPECT_EQ(h.flow().phase(), Phase::menu);
  EXPECT_EQ(h.flow().menu_index(), 0);
  EXPECT_EQ(h.speech.last(), MENU_WITH_INTRO);
  EXPECT_FALSE(h.audio.ambience_running);
  // Without this the aiming pulse of the abandoned round could go on sounding over the menu.
  EXPECT_FALSE(h.flow().beacon_pending());
  // The music starts again from its beginning.
  EXPECT_EQ(h.audio.count("start_menu_music"), 2u);
  EXPECT_TRUE(h.audio.menu_music_playing());
}

TEST(Menu, SoundSchoolAndPracticeStopTheMusicAndComingBackStartsIt) {
  FlowHarness h;
  h.boot_ready();
  select_row(h, 3);
  h.press(KEY_RETURN);
  EXPECT_FALSE(h.audio.menu_music_playing());
  // Back leaves the sound school as Escape does.
  h.press(KEY_BACK);
  EXPECT_TRUE(h.audio.menu_music_playing());
  // One start at boot and one on the return from the school.
  EXPECT_EQ(h.audio.count("start_menu_music"), 2u);
  // Counting from the top works again because coming back put the selection on row 0.
  select_row(h, 1);
  h.press(KEY_RETURN);
  EXPECT_EQ(h.flow().mode(), Mode::practice);
  EXPECT_FALSE(h.audio.menu_music_playing());
  h.press(KEY_ESCAPE);
  // Entering the menu resets the mode; otherwise the next round would begin as practice.
  EXPECT_EQ(h.flow().mode(), Mode::round);
  EXPECT_EQ(h.audio.count("start_menu_music"), 3u);
}

// ---- Reports -----------------------------------------------------------------------------------

TEST(Reports, AchievementsWithNoneUnlocked) {
  FlowHarness h;
  h.boot_ready();
  select_row(h, 4);
  h.press(KEY_RETURN);
  EXPECT_EQ(h.speech.last(), "Todavía no desbloqueaste ningún logro. Hay 9 en total.");
  EXPECT_TRUE(h.speech.said.back().interrupt);
  EXPECT_EQ(h.flow().phase(), Phase::menu);
  EXPECT_EQ(h.flow().menu_index(), 4);
}

TEST(Reports, AchievementsReadAtStartAreListedInIdOrder) {
  FlowHarness h;
  // Written before the boot because the set is loaded at the start. The ids are in reverse order
  // here, so the report's order cannot come from the file.
  FlowHarness::write_file(h.achievements_path(), "[\n  \"primer_birdie\",\n  \"bajo_par\"\n]");
  h.boot_ready();
  select_row(h, 4);
  h.press(KEY_SPACE);
  EXPECT_EQ(h.speech.last(), "Desbloqueaste 2 de 9 logros: Bajo par, Primer Birdie.");
}

TEST(Reports, HistoryWithNoFile) {
  FlowHarness h;
  h.boot_ready();
  select_row(h, 5);
  h.press(KEY_RETURN);
  // A missing file counts as no rounds played, with the first course open, and not as an error.
  EXPECT_EQ(h.speech.last(),
            "Todavía no hay ninguna ronda registrada. Campos desbloqueados: Campo Verde. Terminá "
            "una ronda en Campo Verde para desbloquear Costa Brava.");
  EXPECT_TRUE(h.speech.said.back().interrupt);
  EXPECT_EQ(h.flow().menu_index(), 5);
}

TEST(Reports, HistoryIsReadAnewEachTime) {
  FlowHarness h;
  h.boot_ready();
  select_row(h, 5);
  h.press(KEY_RETURN);
  // Stored while the game runs and the selection stays on row 5, so the second Enter can know of
  // these rounds only by reading the file again.
  h.write_history({{"campo_verde", 27}, {"costa_brava", 25}});
  h.press(KEY_RETURN);
  // 25 strokes at 2 over and 27 at 4 over both mean a par of 23. The rounds are stored oldest
  // first and told newest first.
  EXPECT_EQ(h.speech.last(),
            "Jugaste 2 rondas en total. Mejor resultado: 25 golpes en Costa Brava, 2 sobre par. "
            "Campos desbloqueados: Campo Verde, Costa Brava, Sierra Alta. Últimas rondas, de la "
            "más reciente a la más antigua: Costa Brava: 25 golpes, 2 sobre par. Campo Verde: 27 "
            "golpes, 4 sobre par.");
}

// ---- Awards ------------------------------------------------------------------------------------

TEST(Awards, ANewAchievementIsQueuedStoredAndNotRepeated) {
  FlowHarness h;
  h.boot_ready();
  h.speech.clear();
  PlayFlowPeer::check_achievement(h.flow(), "bajo_par");
  ASSERT_EQ(h.speech.said.size(), 1u);
  EXPECT_EQ(h.speech.said[0].text,
            "¡Logro desbloqueado! Bajo par: Terminar una ronda completa bajo par.");
  // Queued, so an award does not cut off the message being spoken.
  EXPECT_FALSE(h.speech.said[0].interrupt);
  EXPECT_EQ(FlowHarness::read_file(h.achievements_path()), "[\n  \"bajo_par\"\n]");

  PlayFlowPeer::check_achievement(h.flow(), "primer_birdie");
  PlayFlowPeer::check_achievement(h.flow(), "bajo_par");  // already earned: silent
  // Three checks but two messages: the repeated id adds none.
  EXPECT_EQ(h.speech.said.size(), 2u);
  EXPECT_EQ(FlowHarness::read_file(h.achievements_path()),
            "[\n  \"bajo_par\",\n  \"primer_birdie\"\n]");
  EXPECT_EQ(h.flow().unlocked_achievements().size(), 2u);
}

TEST(Awards, AFailedSaveKeepsTheAchievementAndIsRetried) {
  FlowHarness h;
  std::filesystem::path folder = h.dir.path() / "not_yet";
  // Set before the boot, which is when the flow gets its paths.
  h.achievements_file = folder / "achievements.json";  // its folder does not exist: saves fail
  h.boot_ready();
  PlayFlowPeer::check_achievement(h.flow(), "pies_secos");
  // The award counts for this session although nothing reached the disk.
  EXPECT_EQ(h.flow().unlocked_achievements().count("pies_secos"), 1u);
  EXPECT_FALSE(std::filesystem::exists(h.achievements_path()));

  std::filesystem::create_directory(folder);
  h.speech.clear();
  // The id is already in the set, so only the remembered failure makes this call save.
  PlayFlowPeer::check_achievement(h.flow(), "pies_secos");  // earned again: stored now, unspoken
  EXPECT_TRUE(h.speech.said.empty());
  EXPECT_EQ(FlowHarness::read_file(h.achievements_path()), "[\n  \"pies_secos\"\n]");
}

}  // namespace
}  // namespace brivelo

// Course selection, the round's start and each hole's set-up.
#include <gtest/gtest.h>

#include <string>

#include "play/play_flow.h"
#include "play/testing/fakes.h"

namespace brivelo {
namespace {

using testing::FlowHarness;
using testing::StoredRound;

// Drives a simulated game from boot through the menu, and the course list when there is one, into
// a round, checking what is spoken, shown and played. Each test owns a harness whose fakes record
// speech, audio calls and labels. A stored history is written before boot_ready, since it decides
// whether Enter opens the list or starts a round directly. Records pile up from boot, so a test
// clears them to index from zero or counts back from the end. A round's start speaks two texts,
// the round's and then the hole's; this constant closes the first.
const std::string HELP_TAIL =
    " Pulsa H en cualquier momento para escuchar los controles, y Escape para volver al menú "
    "principal.";

TEST(RoundStart, WithOneCourseUnlockedPlayStartsTheRoundAtOnce) {
  FlowHarness h;
  h.boot_ready();
  // Boot has already spoken the menu and started its music. Without these two clears, the indices
  // 0 and 1 below would point at boot's records.
  h.speech.clear();
  h.audio.clear();
  h.press(KEY_RETURN);
  EXPECT_EQ(h.flow().phase(), Phase::idle);
  EXPECT_EQ(h.flow().mode(), Mode::round);
  // An empty menu label is how the view shows that no menu is on screen any more.
  EXPECT_EQ(h.view.menu_label, "");
  EXPECT_EQ(h.flow().state().course->id, "campo_verde");
  EXPECT_EQ(h.flow().state().hole_index, 0);
  // The music stops just before the round; the ambience starts without rain.
  ASSERT_GE(h.audio.calls.size(), 2u);
  EXPECT_EQ(h.audio.calls[0].kind, "stop_menu_music");
  EXPECT_EQ(h.audio.calls[1].kind, "start_ambience");
  EXPECT_FALSE(h.audio.calls[1].rain);
  // The round's announcement interrupts the menu; the hole's follows at once, queued behind it.
  ASSERT_EQ(h.speech.said.size(), 2u);
  EXPECT_EQ(h.speech.said[0].text,
            "Comienza una ronda nueva en Campo Verde, seis hoyos. Clima de hoy: sin lluvia, "
            "greens normales. Todavía no jugaste ninguna ronda en este campo." + HELP_TAIL);
  EXPECT_EQ(h.speech.said[1].text,
            "Hoyo 1, par 4, 320 metros. Cuidado con el bunker del lado derecho. Viento: viento "
            "suave, a favor. Palo sugerido: Driver.");
  EXPECT_TRUE(h.speech.said[0].interrupt);
  EXPECT_FALSE(h.speech.said[1].interrupt);
}

TEST(RoundStart, TheDrawnWeatherAndWindReachTheSpeechTheAmbienceAndTheLabels) {
  // Draws: the first round state (rain, greens), then the new round (rain, greens), then hole
  // 1's wind (speed 0.0 -> calm; direction).
  FlowHarness h({0.5, 0.5, 0.1, 0.1, 0.0, 0.5});
  h.boot_ready();
  h.speech.clear();
  h.press(KEY_RETURN);
  auto ambience = h.audio.of_kind("start_ambience");
  ASSERT_EQ(ambience.size(), 1u);
  // Comes from the third draw, 0.1. The leading 0.5 pair is used up by the state made before
  // Enter, so a change in the number of draws shifts every value after it.
  EXPECT_TRUE(ambience[0].rain);
  auto wind = h.audio.of_kind("set_wind_level");
  ASSERT_EQ(wind.size(), 1u);
  EXPECT_DOUBLE_EQ(wind[0].wind_kmh, 0.0);
  // The match runs up to the full stop and space, so both the rain and the greens wording must be
  // complete.
  EXPECT_NE(h.speech.said[0].text.find("Clima de hoy: con lluvia, greens rápidos. "),
            std::string::npos);
  EXPECT_NE(h.speech.said[1].text.find(" Viento: calma. "), std::string::npos);
  EXPECT_EQ(h.view.label("wind"), "calma");
  EXPECT_EQ(h.view.label("hole"), "1 de 6");
  EXPECT_EQ(h.view.label("distance"), "320 m");
  EXPECT_EQ(h.view.label("lie"), "Tee de salida");
}

TEST(CourseSelect, ThreeUnlockedCoursesAreOfferedAndUpWrapsToTheLast) {
  FlowHarness h;
  // One stored round on Campo Verde opens Costa Brava, and one on Costa Brava opens Sierra Alta,
  // which gives the list its three rows.
  h.write_history({{"campo_verde", 27}, {"costa_brava", 25}});
  h.boot_ready();
  h.audio.clear();
  h.press(KEY_RETURN);
  EXPECT_EQ(h.flow().phase(), Phase::courseselect);
  EXPECT_EQ(h.view.label("phase"), "Menú principal");  // the labels are left as they were
  EXPECT_EQ(h.speech.last(),
            "Elegí un campo. Usa flecha arriba y flecha abajo para moverte, y Enter o espacio para "
            "confirmar. Campo Verde: Un campo tranquilo y parejo, ideal para aprender.");
  EXPECT_EQ(h.view.menu_label, "> Campo Verde\n  Costa Brava\n  Sierra Alta");
  EXPECT_EQ(h.audio.count("stop_menu_music"), 0u);  // the music plays through the list

  h.press(KEY_UP);
  // Up from row 0 wraps to row 2, the last of three; the Down further on wraps from 2 back to 0.
  EXPECT_EQ(h.flow().course_select_index(), 2u);
  EXPECT_EQ(h.speech.last(), "Sierra Alta: Un campo de montaña, angosto y con bunkers exigentes.");
  EXPECT_TRUE(h.speech.said.back().interrupt);
  EXPECT_EQ(h.view.menu_label, "  Campo Verde\n  Costa Brava\n> Sierra Alta");
  h.press(KEY_DOWN);
  EXPECT_EQ(h.flow().course_select_index(), 0u);

  // The selection is back on row 0, so one more Up lands on Sierra Alta again before Space
  // confirms it.
  h.press(KEY_UP);
  h.speech.clear();
  h.press(KEY_SPACE);
  EXPECT_EQ(h.flow().phase(), Phase::idle);
  EXPECT_EQ(h.flow().state().course->id, "sierra_alta");
  // The audio log was last cleared before the list opened, so this one stop, after the zero
  // counted above, belongs to the confirmation.
  EXPECT_EQ(h.audio.count("stop_menu_music"), 1u);
  EXPECT_EQ(h.view.menu_label, "");
  ASSERT_EQ(h.speech.said.size(), 2u);
  EXPECT_TRUE(h.speech.said[0].text.starts_with("Comienza una ronda nueva en Sierra Alta, seis hoyos."));
  // The history holds rounds on the other two courses only. Finding this sentence shows that
  // rounds are counted per course and not in total.
  EXPECT_NE(h.speech.said[0].text.find(" Todavía no jugaste ninguna ronda en este campo. "),
            std::string::npos);
  EXPECT_TRUE(h.speech.said[1].text.starts_with(
      "Hoyo 1, par 4, 330 metros. Cuidado con el bunker del lado izquierdo."));
}

// With two rows, Down twice goes 0, 1, 0. The third Down selects row 1, Costa Brava, and the
// keypad's Enter must confirm it as the main one does.
TEST(CourseSelect, TwoUnlockedCoursesAndTheKeypadEnter) {
  FlowHarness h;
  h.write_history({{"campo_verde", 27}});
  h.boot_ready();
  h.press(KEY_RETURN);
  EXPECT_EQ(h.view.menu_label, "> Campo Verde\n  Costa Brava");
  h.press(KEY_DOWN);
  h.press(KEY_DOWN);
  EXPECT_EQ(h.flow().course_select_index(), 0u);
  h.press(KEY_DOWN);
  h.press(KEY_NUMPAD_ENTER);
  EXPECT_EQ(h.flow().state().course->id, "costa_brava");
}

TEST(CourseSelect, EscapeReturnsToTheMenuWhileTheMusicGoesOn) {
  FlowHarness h;
  h.write_history({{"campo_verde", 27}});
  h.boot_ready();
  h.press(KEY_RETURN);
  h.press(KEY_DOWN);
  for (int key : {KEY_H, KEY_BACK, KEY_M, KEY_LEFT}) h.press(key);  // not course-list keys
  EXPECT_EQ(h.flow().phase(), Phase::courseselect);
  // The last words are still those of the Down press, so the four keys before this neither spoke
  // nor moved the selection.
  EXPECT_EQ(h.speech.last(), "Costa Brava: Un campo costero con más viento y varios hoyos bordeando el agua.");
  h.press(KEY_ESCAPE);
  EXPECT_EQ(h.flow().phase(), Phase::menu);
  EXPECT_EQ(h.flow().menu_index(), 0);
  EXPECT_EQ(h.speech.last(),
            "Menú principal. Usa flecha arriba y flecha abajo para moverte, y Enter o espacio para "
            "elegir. Jugar una ronda nueva");
  EXPECT_TRUE(h.view.menu_label.starts_with("> Jugar una ronda nueva\n"));
  // Nothing was cleared since boot, so the single start is boot's own: coming back from the list
  // must not start the music a second time.
  EXPECT_EQ(h.audio.count("start_menu_music"), 1u);
  EXPECT_EQ(h.audio.count("stop_menu_music"), 0u);
}

struct BestCase {
  // Oldest round first; the tie case below relies on that order. An entry gives course id, strokes
  // and optionally the par, which comes out as 23 when left out: 25 strokes read as 2 over.
  std::vector<StoredRound> history;
  // Also the number of Down presses made from the top row, so 0 confirms the first course without
  // moving.
  int course_row;  // option to confirm
  std::string sentence;
};

class BestRoundSentence : public ::testing::TestWithParam<BestCase> {};

TEST_P(BestRoundSentence, IsSpokenInTheRoundAnnouncement) {
  FlowHarness h;
  h.write_history(GetParam().history);
  h.boot_ready();
  h.press(KEY_RETURN);
  for (int i = 0; i < GetParam().course_row; ++i) h.press(KEY_DOWN);
  // With a single unlocked course the first Enter has already started the round, and there is no
  // list left to confirm.
  if (h.flow().phase() == Phase::courseselect) h.press(KEY_RETURN);
  // Keeps size() - 2 below from wrapping around, as the size is unsigned. Counting from the end
  // skips the menu and list speech: the hole's text is last, the round's just before it.
  ASSERT_GE(h.speech.said.size(), 2u);
  const std::string& round = h.speech.said[h.speech.said.size() - 2].text;
  // The full stop before and the help text after pin the sentence at both ends, so extra or
  // missing words around it fail too.
  EXPECT_NE(round.find(". " + GetParam().sentence + HELP_TAIL), std::string::npos) << round;
}

// The cases cover the singular and plural counts and results over, at and under par. In the second
// one Costa Brava's 20 strokes must not beat Campo Verde's 23; in the last, row 1 picks a course
// without stored rounds.
INSTANTIATE_TEST_SUITE_P(
    Histories, BestRoundSentence,
    ::testing::Values(
        BestCase{{{"campo_verde", 27}, {"costa_brava", 25}}, 1,
                 "Ya jugaste 1 ronda en este campo. Tu mejor resultado es 25 golpes, 2 sobre par."},
        BestCase{{{"campo_verde", 25}, {"campo_verde", 23}, {"costa_brava", 20}}, 0,
                 "Ya jugaste 2 rondas en este campo. Tu mejor resultado es 23 golpes, par."},
        // Equal strokes: the older round is the best, with its own result.
        BestCase{{{"campo_verde", 21, 23}, {"campo_verde", 21, 22}}, 0,
                 "Ya jugaste 2 rondas en este campo. Tu mejor resultado es 21 golpes, 2 bajo par."},
        // A record without a course id counts for no course.
        BestCase{{{"", 18}, {"campo_verde", 30}}, 0,
                 "Ya jugaste 1 ronda en este campo. Tu mejor resultado es 30 golpes, 7 sobre par."},
        BestCase{{{"campo_verde", 27}}, 1, "Todavía no jugaste ninguna ronda en este campo."}));

TEST(RoundStart, AnUnreadableHistoryOffersOnlyTheFirstCourse) {
  FlowHarness h;
  // The array and its object are never closed, so parsing fails although a course id can be read
  // in the text. The outcome must equal that of having no history.
  FlowHarness::write_file(h.history_path(), "[{\"course_id\": \"campo_verde\", ");
  h.boot_ready();
  h.press(KEY_RETURN);
  EXPECT_EQ(h.flow().phase(), Phase::idle);
  EXPECT_NE(h.speech.said[h.speech.said.size() - 2].text.find(
                "Todavía no jugaste ninguna ronda en este campo."),
            std::string::npos);
}

struct HoleCase {
  // Counted from zero, while speech and label count from one: index 1 is announced as \"Hoyo 2\"
  // and shown as \"2 de 6\".
  int index;
  std::string start;
};

class HoleAnnouncement : public ::testing::TestWithParam<HoleCase> {};

TEST_P(HoleAnnouncement, NamesTheHoleItsHazardWindAndClub) {
  FlowHarness h;
  h.boot_ready();
  h.press(KEY_RETURN);
  // Jumps straight to the hole without playing the ones before it; Enter has already set up hole
  // 1, so this replaces a hole in progress.
  h.flow().setup_hole(GetParam().index);
  // The club's name is read from the state, so this checks that speech and state agree, not which
  // club is suggested.
  EXPECT_EQ(h.speech.last(), GetParam().start + " Viento: viento suave, a favor. Palo sugerido: " +
                                 std::string(h.flow().state().club->name) + ".");
  EXPECT_EQ(h.view.label("hole"), std::to_string(GetParam().index + 1) + " de 6");
}

// Together these cover water on either side, a bunker on the left and a hole without hazards. Hole
// 1, with its bunker on the right, is checked in the round start tests.
INSTANTIATE_TEST_SUITE_P(
    CampoVerde, HoleAnnouncement,
    ::testing::Values(
        HoleCase{1, "Hoyo 2, par 3, 150 metros. Cuidado con el agua del lado izquierdo."},
        HoleCase{2, "Hoyo 3, par 5, 480 metros. Cuidado con el agua del lado derecho."},
        HoleCase{3, "Hoyo 4, par 4, 355 metros. Cuidado con el bunker del lado izquierdo."},
        HoleCase{5, "Hoyo 6, par 4, 300 metros. Sin peligros conocidos en este hoyo."}));

TEST(HoleSetup, ClearsTheSlopeFlagSetsTheWindAndStartsTheBeacon) {
  FlowHarness h;
  h.boot_ready();
  h.press(KEY_RETURN);
  EXPECT_FALSE(h.flow().green_slope_announced());
  EXPECT_TRUE(h.flow().beacon_pending());
  // Drops the calls made while hole 1 was set up, so that index 0 below is the first call of
  // setup_hole(1).
  h.audio.clear();
  h.flow().setup_hole(1);
  ASSERT_GE(h.audio.calls.size(), 2u);
  EXPECT_EQ(h.audio.calls[0].kind, "set_wind_level");
  EXPECT_DOUBLE_EQ(h.audio.calls[0].wind_kmh, 12.0);  // 0.5 of Campo Verde's 24 km/h
  EXPECT_EQ(h.audio.calls[1].kind, "tone");           // the beacon's first pulse, at once
  EXPECT_FALSE(h.flow().green_slope_announced());
  EXPECT_EQ(h.flow().phase(), Phase::idle);
  EXPECT_EQ(h.view.label("par"), "3");
  // Hole 2 is 150 metres long, inside this club's 90 to 160; hole 1 had the Driver, so the label
  // must have been refreshed.
  EXPECT_EQ(h.view.label("club"), "Hierro");
}

}  // namespace
}  // namespace brivelo

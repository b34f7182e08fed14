// The main menu, the controls help, the history and achievements reports and the award of
// achievements. UI thread only (see play_flow.h).
#include <algorithm>
#include <string>

#include "achievements/achievements.h"
#include "history/history.h"
#include "play/play_flow.h"

namespace brivelo {

// Runs the main menu: a key press becomes a move, a jump to a row or the chosen row's action. The
// selection is one index; changing it also redraws the label and speaks the row, so what is shown
// and what is heard agree. History is read from disk for each report, while achievements live in a
// set in memory that is stored after each new award. A failed save is remembered and tried again
// when an achievement already held is earned once more.
const std::array<MenuItem, 8> MENU_ITEMS = {{
    {MenuAction::play, "play", "Jugar una ronda nueva"},
    {MenuAction::practice, "practice", "Modo práctica"},
    {MenuAction::help, "help", "Controles"},
    {MenuAction::sounds, "sounds", "Aprender los sonidos del juego"},
    {MenuAction::achievements, "achievements", "Logros"},
    {MenuAction::history, "history", "Historial de puntuaciones"},
    {MenuAction::calibrate, "calibrate", "Calibrar el golpe"},
    {MenuAction::quit, "quit", "Salir"},
}};

const std::string_view MENU_INTRO =
    "Menú principal. Usa flecha arriba y flecha abajo para moverte, y Enter o espacio para "
    "elegir. ";

const std::string_view CONTROLS_TEXT =
    "Controles durante un hoyo: C cambia de palo. Flecha izquierda y flecha derecha ajustan la "
    "puntería, cinco grados por pulsación. Cero deja la puntería recta hacia la bandera. El "
    "swing se hace en tres toques de espacio. Primer toque: empieza a sonar un tono que sube y "
    "baja repitiendo, esa es la potencia. Segundo toque: lo fijás donde esté en ese momento, "
    "cuanto más arriba lo tomes, más fuerte sale. Tercer toque: durante el tictac que se mueve "
    "de lado a lado, golpeás en el instante justo, cuanto más centrado, más recto sale. I "
    "repite el estado actual del hoyo. M silencia o activa el ambiente. H o F1 repiten estos "
    "controles. Escape vuelve al menú principal. Mientras estás listo para tirar se escucha un "
    "pulso: su lado indica hacia dónde conviene corregir la puntería, y se acelera cuanto más "
    "cerca está la bandera.";

namespace {
// Kept as an int because menu_move adds -1 to a row: mixed with an unsigned count, that would turn
// into a huge number.
constexpr int MENU_ROWS = static_cast<int>(MENU_ITEMS.size());
}  // namespace

void PlayFlow::show_menu(bool intro) {
  // Has to come first, since it puts the selection on row 0, the row named below. Intro and row go
  // out as one message, so the row cannot cut the intro off.
  _enter_menu();
  std::string text = intro ? std::string(MENU_INTRO) : std::string();
  text += _menu_item_text(0);
  _speak(text);
}

void PlayFlow::_enter_menu() {
  stop_beacon();
  _audio.stop_ambience();
  _phase = Phase::menu;
  // Leaving practice comes through here, and this is what ends practice mode.
  _mode = Mode::round;
  // Set before the label is rebuilt, as the mark is drawn on this row.
  _menu_index = 0;
  _refresh_labels();
  _refresh_menu_label();
  // Coming back from course selection the music never stopped: let it go on undisturbed.
  if (!_audio.menu_music_playing()) _audio.start_menu_music();
}

void PlayFlow::return_to_menu() {
  _set_menu_label("");
  show_menu(true);
}

// The lookup is unchecked, so row must lie in 0 to MENU_ROWS - 1.
std::string_view PlayFlow::_menu_item_text(int row) {
  return MENU_ITEMS[static_cast<std::size_t>(row)].text;
}

void PlayFlow::_refresh_menu_label() {
  std::string text;
  for (int row = 0; row < MENU_ROWS; ++row) {
    if (row > 0) text += '\n';
    text += row == _menu_index ? "> " : "  ";
    text += _menu_item_text(row);
  }
  _set_menu_label(text);
}

void PlayFlow::menu_move(int delta) {
  // In C++ the remainder of a negative number is negative. Up on row 0 gives -1, adding MENU_ROWS
  // makes it MENU_ROWS - 1, the last row; the outer remainder brings results past the end back
  // into range.
  menu_select(((_menu_index + delta) % MENU_ROWS + MENU_ROWS) % MENU_ROWS);
}

void PlayFlow::menu_select(int row) {
  // Out-of-range rows stop at the nearest end here; wrapping is done by menu_move alone. The row
  // is spoken even when it has not changed.
  _menu_index = std::clamp(row, 0, MENU_ROWS - 1);
  _refresh_menu_label();
  _speak(std::string(_menu_item_text(_menu_index)));
}

void PlayFlow::menu_activate() {
  // The action decides, not the row number, so rows can change places without touching this
  // switch.
  switch (MENU_ITEMS[static_cast<std::size_t>(_menu_index)].action) {
    case MenuAction::play:
      begin_play_flow();  // course selection keeps the music; the round start stops it
      return;
    case MenuAction::practice:
      // show_practice does not stop the music itself, so it is stopped here; the sound school
      // needs the same.
      _audio.stop_menu_music();
      show_practice();
      return;
    case MenuAction::help:
      _speak(std::string(CONTROLS_TEXT));
      return;
    case MenuAction::sounds:
      _audio.stop_menu_music();
      show_soundschool();
      return;
    case MenuAction::achievements:
      speak_achievements();
      return;
    case MenuAction::history:
      speak_history();
      return;
    case MenuAction::calibrate:
      show_calibration();
      return;
    case MenuAction::quit:
      _view.request_close();
      return;
  }
}

void PlayFlow::_menu_keys(int key_code) {
  switch (key_code) {
    case KEY_UP:
      menu_move(-1);
      return;
    case KEY_DOWN:
      menu_move(+1);
      return;
    case KEY_HOME:
      menu_select(0);
      return;
    case KEY_END:
      menu_select(MENU_ROWS - 1);
      return;
    case KEY_RETURN:
    case KEY_NUMPAD_ENTER:
    case KEY_SPACE:
      menu_activate();
      return;
    case KEY_H:
      _speak(std::string(CONTROLS_TEXT));
      return;
    default:
      return;
  }
}

// ---- Reports -----------------------------------------------------------------------------------

void PlayFlow::speak_achievements() {
  if (_achievements_unreadable) {
    // Perhaps readable again (permissions mended): what it holds counts from now on.
    AchievementsFile file = read_achievements_file(_achievements_path);
    // Ids are added to the set, not put in its place, so awards earned while the file was
    // unreadable stay.
    if (file.state != FileState::unreadable) {
      _achievements_unreadable = false;
      _unlocked_achievements.insert(file.ids.begin(), file.ids.end());
    }
  }
  _speak(achievements_report(_unlocked_achievements, _achievements_unreadable));
}

void PlayFlow::speak_history() { _speak(history_report(read_history_file(_history_path))); }

// ---- Awards ------------------------------------------------------------------------------------

void PlayFlow::_check_achievement(std::string_view id) {
  if (!unlock(id, _unlocked_achievements)) {
    // Already earned; if its save failed earlier, this is the next chance to store the set.
    if (_achievements_unsaved) _save_achievements();
    return;
  }
  // An id with no definition is not announced, yet it stays in the set and is still saved below.
  if (const AchievementDefinition* def = get_definition(id)) {
    // Queued, not interrupting: heard after whatever is being said.
    _speak(unlock_announcement(*def), false);
  }
  if (!_save_achievements()) _speak(std::string(ACHIEVEMENT_NOT_SAVED), false);
}

bool PlayFlow::_save_achievements() {
  // Filled by the save and kept apart, so a failed save leaves the set in memory as it was.
  AchievementSet stored;
  _achievements_unsaved = !save_unlocked(_achievements_path, _unlocked_achievements, &stored);
  // Another copy of the game may have stored achievements of its own: they count here too.
  if (!_achievements_unsaved) {
    _unlocked_achievements = std::move(stored);
    _achievements_unreadable = false;  // the file was read to be merged
  }
  return !_achievements_unsaved;
}

}  // namespace brivelo

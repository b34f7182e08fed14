// The main menu. UI thread only (see menu_screen.h).
#include "play/menu_screen.h"

#include <algorithm>
#include <string>

#include "history/friends_history.h"
#include "history/history.h"
#include "play/flow_texts.h"
#include "play/keys.h"
#include "play/screen_switch.h"

namespace brivelo {

namespace {
// Signed, so that move() can pass through a negative row before it wraps.
constexpr int MENU_ROWS = static_cast<int>(MENU_ITEMS.size());
}  // namespace

void MenuScreen::enter() {
  _ctx.audio.stop_ambience();
  _ctx.set_phase(Phase::menu);
  // Set before the label is built, because _refresh_label() marks whichever row _index holds.
  _index = 0;
  _ctx.refresh_labels();
  _refresh_label();
  // Coming back from course selection the music never stopped: let it go on undisturbed.
  if (!_ctx.audio.menu_music_playing()) _ctx.audio.start_menu_music();
}

void MenuScreen::speak_first_row(bool intro) {
  std::string text = intro ? std::string(MENU_INTRO) : std::string();
  // Takes row 0, not _index, so it names the selected row only while the selection is still where
  // enter() put it.
  text += item_text(0);
  _ctx.speak(text);
}

// The row is not checked here: callers must keep it within 0 .. MENU_ROWS - 1.
std::string_view MenuScreen::item_text(int row) { return MENU_ITEMS[static_cast<std::size_t>(row)].text; }

void MenuScreen::_refresh_label() {
  std::string text;
  for (int row = 0; row < MENU_ROWS; ++row) {
    if (row > 0) text += '\n';
    // Both markers are two characters long, so the mark does not shift the row's text.
    text += row == _index ? "> " : "  ";
    text += item_text(row);
  }
  _ctx.set_menu_label(text);
}

// In C++ the remainder keeps the sign of the dividend, hence the second step: from row 0 with
// delta -1, -1 % MENU_ROWS is -1, adding MENU_ROWS gives the last row. From the last row, +1 gives
// 0.
void MenuScreen::move(int delta) { select(((_index + delta) % MENU_ROWS + MENU_ROWS) % MENU_ROWS); }

// An out-of-range row lands on the nearest end. The row is spoken even when it was already
// selected, so Home on the first row still answers.
void MenuScreen::select(int row) {
  _index = std::clamp(row, 0, MENU_ROWS - 1);
  _refresh_label();
  _ctx.speak(std::string(item_text(_index)));
}

void MenuScreen::activate() {
  switch (MENU_ITEMS[static_cast<std::size_t>(_index)].action) {
    case MenuAction::play:
      _screens.begin_play_flow();  // course selection keeps the music; the round start stops it
      return;
    case MenuAction::practice:
      _ctx.audio.stop_menu_music();
      _screens.show_practice();
      return;
    case MenuAction::help:
      _ctx.speak(std::string(CONTROLS_TEXT));
      return;
    case MenuAction::sounds:
      _ctx.audio.stop_menu_music();
      _screens.show_soundschool();
      return;
    case MenuAction::achievements:
      speak_achievements();
      return;
    case MenuAction::history:
      speak_history();
      return;
    case MenuAction::friends:
      _screens.show_friends_setup();  // the music goes on until the game starts
      return;
    case MenuAction::calibrate:
      _screens.show_calibration();
      return;
    case MenuAction::quit:
      _ctx.view.request_close();
      return;
  }
}

// H gives the controls help from any row without moving the selection; keys not listed are ignored
// in silence.
void MenuScreen::on_key(int key_code) {
  switch (key_code) {
    case KEY_UP:
      move(-1);
      return;
    case KEY_DOWN:
      move(+1);
      return;
    case KEY_HOME:
      select(0);
      return;
    case KEY_END:
      select(MENU_ROWS - 1);
      return;
    case KEY_RETURN:
    case KEY_NUMPAD_ENTER:
    case KEY_SPACE:
      activate();
      return;
    case KEY_H:
      _ctx.speak(std::string(CONTROLS_TEXT));
      return;
    default:
      return;
  }
}

void MenuScreen::speak_achievements() { _ctx.speak(_ctx.player.achievements_report_text()); }

void MenuScreen::speak_history() {
  _ctx.speak(history_report(read_history_file(_ctx.player.history_path()), _ctx.player.explorer(),
                            read_friends_file(_ctx.player.friends_path())));
}

}  // namespace brivelo

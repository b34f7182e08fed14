// The main menu: its rows and keys, what each row does (handing over to the screen it opens
// through the play flow), the controls help, and the history and achievement reports.
// UI thread only (see play_flow.h).
#pragma once

#include "play/flow_context.h"

namespace brivelo {

class ScreenSwitch;

class MenuScreen {
 public:
  MenuScreen(FlowContext& ctx, ScreenSwitch& screens) : _ctx(ctx), _screens(screens) {}

  void on_key(int key_code);
  // The menu current (phase menu, row 0, its label, the music running) without a word: the
  // caller says what the player hears. The caller has stopped the hole's sounds.
  void enter();
  // Speaks row 0, after the introduction when intro is true.
  void speak_first_row(bool intro);
  // Moves the selection by delta (-1 or +1), wrapping, and speaks the row.
  void move(int delta);
  // Selects a row (0 .. MENU_ITEMS.size() - 1) and speaks it: Home the first, End the last.
  void select(int row);
  // Carries out the selected row.
  void activate();
  // Speaks the achievements report (interrupting).
  void speak_achievements();
  // Speaks the history report, read from the file now (interrupting).
  void speak_history();

  int index() const { return _index; }
  // The shown and spoken text of a row.
  static std::string_view item_text(int row);

 private:
  void _refresh_label();

  FlowContext& _ctx;
  ScreenSwitch& _screens;
  int _index = 0;  // the selected row
};

}  // namespace brivelo

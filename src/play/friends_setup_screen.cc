// A game with friends' set-up. UI thread only (see friends_setup_screen.h).
#include "play/friends_setup_screen.h"

#include <algorithm>
#include <utility>

#include "game/friends_game.h"
#include "game/friends_texts.h"
#include "history/friends_history.h"
#include "play/flow_texts.h"
#include "play/keys.h"
#include "play/screen_switch.h"

namespace brivelo {

// Each visit starts afresh, since the object keeps the names of an earlier set-up. From here
// _entry tells the two steps apart: empty while the number of players is chosen, filled while a
// name is typed. Clamping keeps the offered count valid whatever the stored game holds.
void FriendsSetupScreen::show() {
  _ctx.set_phase(Phase::friendssetup);
  _ctx.refresh_labels();
  _offered.clear();
  _names.clear();
  _entry.reset();
  _count = FRIENDS_MIN_PLAYERS;
  if (const auto last = last_friends_game(read_friends_file(_ctx.player.friends_path()))) {
    for (const FriendsPlayerRecord& player : last->players) _offered.push_back(player.name);
    _count = std::clamp(_offered.size(), FRIENDS_MIN_PLAYERS, FRIENDS_MAX_PLAYERS);
  }
  _refresh_label();
  _ctx.speak(std::string(PLAYER_COUNT_PROMPT) + " " + player_count_text(_count));
}

// Callers pass _count - 1 or _count + 1 unchecked: the count is already at least the minimum, so
// the unsigned subtraction cannot wrap before the clamp.
void FriendsSetupScreen::_set_count(std::size_t count) {
  // At either end the count stays and is said again.
  _count = std::clamp(count, FRIENDS_MIN_PLAYERS, FRIENDS_MAX_PLAYERS);
  _refresh_label();
  _ctx.speak(player_count_text(_count));
}

// The entry takes place + 1 as the player's spoken number and _names to refuse a name already
// taken.
void FriendsSetupScreen::_open_name(std::size_t place, std::string offered, bool interrupt) {
  _entry.emplace(place + 1, std::move(offered), _names);
  _refresh_label();
  _ctx.speak(_entry->prompt(), interrupt);
}

// Needs at least one confirmed name. With Ana and Luis confirmed, Luis is taken out, the size
// drops to 1, and place 1 reopens as player 2; left in the list, Luis would be refused as taken.
void FriendsSetupScreen::reopen_last_name() {
  _ctx.set_phase(Phase::friendssetup);
  _ctx.refresh_labels();
  std::string last = std::move(_names.back());
  _names.pop_back();
  _open_name(_names.size(), std::move(last), true);
}

void FriendsSetupScreen::_enter() {
  if (!_entry) {
    _open_name(0, _offered.empty() ? std::string() : _offered[0], true);
    return;
  }
  _ctx.speak(_entry->enter());
  if (!_entry->done()) return;  // refused: the reason is said, the field kept
  _names.push_back(_entry->name());
  _entry.reset();
  // Place is the index of the next player. A third player after a two-player game has no offered
  // name and starts empty.
  if (_names.size() < _count) {
    const std::size_t place = _names.size();
    _open_name(place, place < _offered.size() ? _offered[place] : std::string(), false);
    return;
  }
  _refresh_label();
  // The names stay here too, so that reopen_last_name() can step back from the course list.
  _screens.choose_friends_course(_names);
}

// Stepping back from a later name drops its unconfirmed text; from the first name it returns to
// the count, which is kept.
void FriendsSetupScreen::_back() {
  if (!_entry) {
    _screens.return_to_menu();
    return;
  }
  if (_names.empty()) {
    _entry.reset();
    _refresh_label();
    _ctx.speak(std::string(PLAYER_COUNT_PROMPT) + " " + player_count_text(_count));
    return;
  }
  reopen_last_name();
}

void FriendsSetupScreen::_refresh_label() {
  std::string text = "Jugadores: " + std::to_string(_count);
  for (const std::string& name : _names) text += "\n" + name;
  if (_entry) text += "\n> " + _entry->text();
  _ctx.set_menu_label(text);
}

void FriendsSetupScreen::on_char(char32_t character) {
  if (!_entry) return;
  // Control characters come with keys of their own (Backspace, Enter, Escape).
  if (character < U' ' || character == U'\x7f') return;
  _ctx.speak(_entry->type(character));
  _refresh_label();
}

void FriendsSetupScreen::on_key(int key_code) {
  switch (key_code) {
    case KEY_ESCAPE:
      _back();
      return;
    case KEY_RETURN:
    case KEY_NUMPAD_ENTER:
      _enter();
      return;
    default:
      break;
  }
  // While a name is open, H and Space must not act here: they arrive as characters through
  // on_char().
  if (_entry) {
    if (key_code == KEY_BACK) {
      _ctx.speak(_entry->backspace());
      _refresh_label();
    } else if (key_code == KEY_UP || key_code == KEY_DOWN) {
      _ctx.speak(_entry->read_back());
    }
    return;
  }
  switch (key_code) {
    case KEY_UP:
      _set_count(_count - 1);
      return;
    case KEY_DOWN:
      _set_count(_count + 1);
      return;
    case KEY_SPACE:
      _enter();
      return;
    case KEY_H:
      _ctx.speak(std::string(CONTROLS_TEXT));
      return;
    default:
      return;
  }
}

}  // namespace brivelo

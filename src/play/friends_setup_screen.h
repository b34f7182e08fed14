// A game with friends' set-up: how many players (two to four, Up and Down, Enter), then each
// player's name typed letter by letter (the last game's name for that place offered first),
// then the course, as for a round alone. Escape goes back one step; from the first, to the
// menu. The menu's music goes on meanwhile. UI thread only (see play_flow.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "play/flow_context.h"
#include "play/name_entry.h"

namespace brivelo {

class ScreenSwitch;

class FriendsSetupScreen {
 public:
  FriendsSetupScreen(FlowContext& ctx, ScreenSwitch& screens) : _ctx(ctx), _screens(screens) {}

  void on_key(int key_code);
  // A typed character (a Unicode code point): a letter of the name being entered.
  void on_char(char32_t character);
  // Opens at the number of players (the last game's, else two), the prompt spoken; the names
  // of the last game (friends.json, read now) are the ones offered.
  void show();
  // Back from the course list: the last player's name, as chosen, is asked again.
  void reopen_last_name();

  // A name is being typed: letter keys type and do not act.
  bool typing() const { return _ctx.phase() == Phase::friendssetup && _entry.has_value(); }
  std::size_t player_count() const { return _count; }
  // The name being typed as it stands (UTF-8; the offered name until touched), or empty.
  std::string typed() const { return typing() ? _entry->text() : std::string(); }

 private:
  void _set_count(std::size_t count);
  // Opens the entry of the player in `place` (0-based), offering `offered`.
  void _open_name(std::size_t place, std::string offered, bool interrupt);
  void _enter();
  void _back();
  void _refresh_label();

  FlowContext& _ctx;
  ScreenSwitch& _screens;
  std::size_t _count = 2;
  std::vector<std::string> _offered;  // the last game's names, by place
  std::vector<std::string> _names;    // confirmed so far, in the order entered
  std::optional<NameEntry> _entry;    // the name being entered; none while choosing the count
};

}  // namespace brivelo

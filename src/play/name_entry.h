// NameEntry: one player's name, typed by ear before a game with friends. Takes typed characters,
// Backspace and Enter, and gives for each the text to speak (with interruption). Toolkit-free and
// pure; the play flow owns one per name being entered, on the UI thread.
//
// What a player hears: every character typed, by its Spanish name ("eme", "a con tilde", "eñe",
// "espacio", "guion", "tres"), an upper-case letter followed by "mayúscula"; Backspace says the
// character it removed ("Borrado: eme"). A name holds letters of Spanish (with á é í ó ú ü ñ),
// digits, spaces, hyphens and apostrophes, at most NAME_MAX_CHARS of them; any other character
// is refused with a spoken reason and nothing added. Enter trims the spaces at both ends (and
// runs of spaces inside) and confirms; an empty name becomes "Jugador N"; a name another player
// already has (whatever its case) is refused, so that every turn's name tells who plays.
// The name this place had in the last game is offered first: it fills the field untouched,
// Enter keeps it, a typed character starts a new name over it and Backspace clears it whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brivelo {

// Characters in a name: long enough for a first name and a surname, short enough to say at
// every turn.
inline constexpr std::size_t NAME_MAX_CHARS = 16;

class NameEntry {
 public:
  // The name of the player entered in place `number` (1-based). `offered` is the name this
  // place had in the last game (empty for none; dropped when it is no valid name or another
  // player has it); `taken` holds the names the players before already have.
  NameEntry(std::size_t number, std::string offered = {}, std::vector<std::string> taken = {});

  // What to say when the entry opens: whose name is asked and how, or the offered name.
  std::string prompt() const;
  // A typed character (a Unicode code point): what to say. Nothing changes once confirmed.
  std::string type(char32_t character);
  // Backspace: removes the last character (the whole offered name while it is untouched).
  std::string backspace();
  // Enter: confirms the name when it can be taken (see done()), and says what was kept.
  std::string enter();
  // The field as it stands, read back: "Ana" or that it is empty.
  std::string read_back() const;

  bool done() const { return _done; }
  // The field as typed (UTF-8), untrimmed.
  const std::string& text() const { return _text; }
  // The confirmed name; empty until done().
  const std::string& name() const { return _name; }

 private:
  bool _is_taken(std::string_view name) const;  // another player has it, whatever its case

  std::size_t _number;
  std::vector<std::string> _taken;
  std::string _text;
  bool _offer_untouched = false;  // the field holds the offered name, as offered
  bool _done = false;
  std::string _name;
};

// The Spanish name of a character a name may hold ("be", "a con tilde mayúscula", "espacio"),
// or empty for any other character.
std::string spoken_character(char32_t character);

}  // namespace brivelo

/*
 * Builds one player's name a character at a time and returns, for each step, the Spanish sentence
 * to speak. The text starts empty or as an offered name; type() and backspace() edit it as UTF-8,
 * and an offer not yet touched is replaced or deleted whole. enter() tidies the text, puts the
 * default name in place of an empty one and refuses a name already taken. Once it accepts, type(),
 * backspace() and enter() change nothing more and return an empty string.
 */
#include "play/name_entry.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "game/friends_texts.h"
#include "game/text.h"

namespace brivelo {

namespace {

// The letters of the alphabet by their Spanish names, a to z.
constexpr std::array<std::string_view, 26> LETTER_NAMES = {
    "a",    "be", "ce",  "de",  "e",         "efe",   "ge",       "hache", "i",
    "jota", "ka", "ele", "eme", "ene",       "o",     "pe",       "cu",    "erre",
    "ese",  "te", "u",   "uve", "uve doble", "equis", "i griega", "zeta"};

// The digits by their names, 0 to 9.
constexpr std::array<std::string_view, 10> DIGIT_NAMES = {
    "cero", "uno", "dos", "tres", "cuatro", "cinco", "seis", "siete", "ocho", "nueve"};

// Spanish letters beyond a to z, lower case (Latin-1 code points; upper case is 0x20 below).
struct ExtraLetter {
  char32_t lower;
  std::string_view name;
};
constexpr std::array<ExtraLetter, 7> EXTRA_LETTERS = {{{U'á', "a con tilde"},
                                                       {U'é', "e con tilde"},
                                                       {U'í', "i con tilde"},
                                                       {U'ó', "o con tilde"},
                                                       {U'ú', "u con tilde"},
                                                       {U'ü', "u con diéresis"},
                                                       {U'ñ', "eñe"}}};
constexpr char32_t LATIN1_CASE_STEP = 0x20;  // from Á to á, Ñ to ñ

constexpr std::string_view UPPER_CASE_WORD = " mayúscula";
constexpr std::string_view REFUSED_CHARACTER_TEXT =
    "Ese signo no vale en un nombre: solo letras, números, espacios, guiones y apóstrofos.";
constexpr std::string_view EMPTY_FIELD_TEXT = "El nombre está vacío.";
constexpr std::string_view NOTHING_TO_DELETE_TEXT = "El nombre está vacío, no hay nada que borrar.";
constexpr std::string_view NAME_TAKEN_TEXT = "Ese nombre ya lo tiene otro jugador. Escribe otro.";

std::string full_text() {
  return "El nombre ya tiene " + std::to_string(NAME_MAX_CHARS) +
         " caracteres, el máximo. Pulsa Enter para confirmarlo o Retroceso para borrar.";
}

// Encodes one code point in up to three bytes, enough for U+FFFF; type() passes only characters
// that spoken_character() can name. For example ñ, U+00F1, becomes 0xC3 0xB1.
std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Characters (code points) in UTF-8 text.
std::size_t length(std::string_view text) {
  // Each character has exactly one byte that is not a continuation, so "Peña" counts 4 although it
  // takes 5 bytes.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char b) { return !is_continuation(b); }));
}

// Removes and returns the last character of UTF-8 text (which must not be empty).
std::string pop_last(std::string& text) {
  // Steps back over continuation bytes to the lead byte, so that ñ goes as a whole and no half
  // character stays behind.
  std::size_t start = text.size() - 1;
  while (start > 0 && is_continuation(text[start])) --start;
  std::string last = text.substr(start);
  text.erase(start);
  return last;
}

// The code points of text this model wrote (letters, digits, signs of a name).
std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte tells how many bytes the character takes.
    const std::size_t count = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // For ñ, 0xC3 gives 3, and 3 << 6 joined with 0x31 is 0xF1.
    char32_t c = count == 1 ? lead : lead & (0x3F >> (count - 1));
    // The second condition stops at the end of a text that breaks off inside a character.
    for (std::size_t k = 1; k < count && i + k < text.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    out.push_back(c);
    i += count;
  }
  return out;
}

// Spaces trimmed at both ends and runs of them made one.
std::string tidy(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Skips a space at the start or after another space, so at most one is left at the end for the
    // last step to remove.
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Holds an offered name to the same limits as typed text: 1 to NAME_MAX_CHARS characters, each
// with a spoken form.
bool valid_name(std::string_view text) {
  if (text.empty() || length(text) > NAME_MAX_CHARS) return false;
  const std::vector<char32_t> characters = code_points(text);
  return std::all_of(characters.begin(), characters.end(),
                     [](char32_t c) { return !spoken_character(c).empty(); });
}

bool same_name(std::string_view a, std::string_view b) {
  return to_lower_utf8(a) == to_lower_utf8(b);
}

}  // namespace

// Also serves as the test of what a name may contain: an empty result means the character is not
// allowed, and type() and valid_name() rely on that.
std::string spoken_character(char32_t c) {
  if (c >= U'a' && c <= U'z') return std::string(LETTER_NAMES[c - U'a']);
  if (c >= U'A' && c <= U'Z')
    return std::string(LETTER_NAMES[c - U'A']) + std::string(UPPER_CASE_WORD);
  if (c >= U'0' && c <= U'9') return std::string(DIGIT_NAMES[c - U'0']);
  if (c == U' ') return "espacio";
  if (c == U'-') return "guion";
  if (c == U'\'') return "apóstrofo";
  for (const ExtraLetter& letter : EXTRA_LETTERS) {
    if (c == letter.lower) return std::string(letter.name);
    // The table holds lower case only; Ñ, 0xD1, is found as 0xF1 - 0x20.
    if (c == letter.lower - LATIN1_CASE_STEP)
      return std::string(letter.name) + std::string(UPPER_CASE_WORD);
  }
  return {};
}

NameEntry::NameEntry(std::size_t number, std::string offered, std::vector<std::string> taken)
    : _number(number), _taken(std::move(taken)) {
  // An offer that is invalid or already taken is dropped without a word, and prompt() then asks
  // for a new name.
  if (valid_name(offered) && !_is_taken(offered)) {
    _text = std::move(offered);
    _offer_untouched = true;
  }
}

bool NameEntry::_is_taken(std::string_view name) const {
  return std::any_of(_taken.begin(), _taken.end(),
                     [&](const std::string& other) { return same_name(other, name); });
}

std::string NameEntry::prompt() const {
  const std::string whose = "Nombre del jugador " + std::to_string(_number);
  if (_offer_untouched) {
    return whose + ": " + _text +
           ", como en la última partida. Pulsa Enter para mantenerlo, o escribe otro.";
  }
  return whose + ". Escríbelo letra por letra y pulsa Enter. Si lo dejas vacío, será " +
         default_player_name(_number) + ".";
}

std::string NameEntry::type(char32_t character) {
  if (_done) return {};
  std::string spoken = spoken_character(character);
  // Checked before the offer is cleared, so a refused sign does not cost the player the offered
  // name.
  if (spoken.empty()) return std::string(REFUSED_CHARACTER_TEXT);
  if (_offer_untouched) {
    _text.clear();  // a new name, typed over the offered one
    _offer_untouched = false;
  }
  // Comes after the clearing, so an offered name of full length can still be typed over.
  if (length(_text) >= NAME_MAX_CHARS) return full_text();
  _text += utf8(character);
  return spoken;
}

std::string NameEntry::backspace() {
  if (_done) return {};
  if (_text.empty()) return std::string(NOTHING_TO_DELETE_TEXT);
  // The first Backspace on an untouched offer deletes all of it; after that each press takes one
  // character.
  if (_offer_untouched) {
    std::string offered = std::exchange(_text, {});
    _offer_untouched = false;
    return "Borrado el nombre " + offered + ".";
  }
  const std::string removed = pop_last(_text);
  return "Borrado: " + spoken_character(code_points(removed).front()) + ".";
}

std::string NameEntry::enter() {
  if (_done) return {};
  std::string name = tidy(_text);
  // A text of spaces alone is empty once tidied and gets the default name too, which must then
  // pass the same check for duplicates.
  if (name.empty()) name = default_player_name(_number);
  // The typed text stays as it was and the entry stays open, so the player can go on editing it.
  if (_is_taken(name)) return std::string(NAME_TAKEN_TEXT);
  _name = std::move(name);
  _done = true;
  return "Nombre: " + _name + ".";
}

// Reads the name as enter() would tidy it, without changing the text, so trailing spaces are not
// heard here.
std::string NameEntry::read_back() const {
  const std::string name = tidy(_text);
  return name.empty() ? std::string(EMPTY_FIELD_TEXT) : name + ".";
}

}  // namespace brivelo

#include "game/text.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace brivelo {

int round_half_even(double value) {
  if (std::isnan(value)) return 0;
  double below = std::floor(value);
  double rest = value - below;  // exact for doubles in int range
  double rounded = below;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(below, 2.0) != 0.0)) rounded = below + 1.0;
  if (rounded >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (rounded <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(rounded);
}

std::string format_one_decimal(double value) {
  if (std::isnan(value)) return "0.0";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[400];  // enough for any double in fixed notation
  // printf rounds the exact binary value correctly, ties to even. Only its digits are kept: the
  // separator it writes depends on the process's locale, the game's is always a full stop.
  const int length = std::snprintf(buffer, sizeof buffer, "%.1f", value);
  if (length < 2 || static_cast<std::size_t>(length) >= sizeof buffer) return "0.0";
  std::string text;
  for (int i = 0; i < length - 1; ++i) {
    const char c = buffer[i];
    if (c == '-' || (c >= '0' && c <= '9')) text += c;
  }
  text += '.';
  text += buffer[length - 1];
  if (text == "-0.0") text = "0.0";
  return text;
}

namespace {

// One UTF-8 sequence at the start of `text`: its code point and length, or a malformed
// byte as length 1 with code point -1.
struct CodePoint {
  long value;
  std::size_t length;
};

CodePoint decode(std::string_view text) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead >= 0xF8 || text.size() < length) return {-1, 1};
  long value = lead & (0x3F >> (length - 1));
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {-1, 1};
    value = (value << 6) | (byte(i) & 0x3F);
  }
  constexpr long kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length]) return {-1, 1};  // overlong form: left untouched
  return {value, length};
}

void append_utf8(std::string& out, long value) {
  // Only letters of ASCII and Latin-1 are ever re-encoded here, so one or two bytes suffice.
  if (value < 0x80) {
    out += static_cast<char>(value);
  } else {
    out += static_cast<char>(0xC0 | (value >> 6));
    out += static_cast<char>(0x80 | (value & 0x3F));
  }
}

bool is_latin1_upper(long c) { return c >= 0xC0 && c <= 0xDE && c != 0xD7; }
bool is_latin1_lower(long c) { return c >= 0xDF && c <= 0xFF && c != 0xF7; }

bool is_letter(long c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_latin1_upper(c) ||
         is_latin1_lower(c);
}

long lower(long c) {
  if (c >= 'A' && c <= 'Z') return c + ('a' - 'A');
  if (is_latin1_upper(c)) return c + 0x20;
  return c;
}

long upper(long c) {
  if (c >= 'a' && c <= 'z') return c - ('a' - 'A');
  // ß (U+00DF) and ÿ (U+00FF) have no single Latin-1 capital; they stay as they are.
  if (is_latin1_lower(c) && c != 0xDF && c != 0xFF) return c - 0x20;
  return c;
}

// Copies text, mapping each letter through `map(code_point, index_of_letter)`; everything
// else (punctuation, digits, characters beyond Latin-1, malformed bytes) is copied as it is.
template <typename Map>
std::string map_letters(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  std::size_t letters_seen = 0;
  for (std::size_t at = 0; at < text.size();) {
    CodePoint cp = decode(text.substr(at));
    if (cp.value < 0 || !is_letter(cp.value)) {
      // A digit takes a letter's place: "3 golpes" has no first letter to capitalise.
      if (cp.value >= '0' && cp.value <= '9') ++letters_seen;
      out.append(text.substr(at, cp.length));
    } else {
      append_utf8(out, map(cp.value, letters_seen++));
    }
    at += cp.length;
  }
  return out;
}

}  // namespace

std::string to_lower_utf8(std::string_view text) {
  return map_letters(text, [](long c, std::size_t) { return lower(c); });
}

std::string capitalize_utf8(std::string_view text) {
  return map_letters(text,
                     [](long c, std::size_t index) { return index == 0 ? upper(c) : lower(c); });
}

}  // namespace brivelo

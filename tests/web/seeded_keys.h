// The keys the browser checks name on a command line, as the play flow's key codes: Enter Escape
// Up Down Left Right F2 F9 Space, or one letter or digit (its upper-case character).
#pragma once

#include <cctype>
#include <map>
#include <string>

#include "play/play_flow.h"

namespace brivelo::testing {

// The key's code, or -1 for a name it does not know.
inline int seeded_key_code(const std::string& key) {
  static const std::map<std::string, int> named = {
      {"Enter", KEY_RETURN}, {"Escape", KEY_ESCAPE}, {"Up", KEY_UP}, {"Down", KEY_DOWN},
      {"Left", KEY_LEFT},    {"Right", KEY_RIGHT},   {"F2", KEY_F2}, {"Space", KEY_SPACE},
      {"F9", KEY_F9}};
  const auto entry = named.find(key);
  if (entry != named.end()) return entry->second;
  if (key.size() == 1) return std::toupper(static_cast<unsigned char>(key[0]));
  return -1;
}

}  // namespace brivelo::testing

// The desktop's play flow for the browser checks' seeded tools: a seed, a simulated clock, data
// files in a fresh folder, and keys named on a command line (Enter Escape Up Down Left Right F2
// F9 Space Backspace, or one letter or digit: its upper-case character, and the character typed),
// each pressed and released with a second of the clock after it.
#pragma once

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "game/random.h"
#include "play/play_flow.h"
#include "play/testing/fakes.h"

namespace brivelo::testing {

// The key's code, or -1 for a name it does not know.
inline int seeded_key_code(const std::string& key) {
  static const std::map<std::string, int> named = {
      {"Enter", KEY_RETURN}, {"Escape", KEY_ESCAPE}, {"Up", KEY_UP}, {"Down", KEY_DOWN},
      {"Left", KEY_LEFT},    {"Right", KEY_RIGHT},   {"F2", KEY_F2}, {"Space", KEY_SPACE},
      {"F9", KEY_F9},        {"Backspace", KEY_BACK}};
  const auto entry = named.find(key);
  if (entry != named.end()) return entry->second;
  if (key.size() == 1) return std::toupper(static_cast<unsigned char>(key[0]));
  return -1;
}

class SeededFlow {
 public:
  explicit SeededFlow(const char* seed) : _random(std::strtoull(seed, nullptr, 10)) {}
  SimTime time;

  // Boots the flow with these ports and lets a second pass.
  void boot(AudioOut& audio, SpeechOut& speech) {
    _flow = std::make_unique<PlayFlow>(PlayFlowDeps{
        .audio = audio,
        .speech = speech,
        .clock = time,
        .scheduler = time,
        .view = _view,
        .random = _random,
        .history_path = _dir.path() / "history.json",
        .achievements_path = _dir.path() / "achievements.json",
        .settings_path = _dir.path() / "settings.json",
    });
    _flow->boot();
    time.advance(1000);
  }
  // Presses each key, calling after_key once its second has passed; false (told on stderr) at
  // a key it does not know.
  bool press(int count, char** keys, const std::function<void()>& after_key = nullptr) {
    for (int i = 0; i < count; ++i) {
      const int code = seeded_key_code(keys[i]);
      if (code < 0) {
        std::fprintf(stderr, "unknown key %s\n", keys[i]);
        return false;
      }
      _flow->on_key_down(code);
      if (std::string_view(keys[i]).size() == 1) _flow->on_char(static_cast<unsigned char>(keys[i][0]));
      _flow->on_key_up(code);
      time.advance(1000);
      if (after_key) after_key();
    }
    return true;
  }

 private:
  TempDir _dir;
  FakeView _view;
  StdUniformSource _random;
  std::unique_ptr<PlayFlow> _flow;
};

}  // namespace brivelo::testing

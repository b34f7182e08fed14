// What the desktop's play flow says for a seed and a list of keys, on a simulated clock: the
// browser check `web_same_transcript` plays the same keys in the page opened with the same seed
// and compares what the page announces with this, text for text.
//
//   seeded_transcript SEED KEY...      keys: Enter Escape Up Down Left Right F2 Space Backspace
//                                      or one character, which is also typed (as the page
//                                      sends it while a name is typed)
// Prints one JSON array of {"text": ..., "interrupt": true|false}.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "game/random.h"
#include "play/play_flow.h"
#include "play/testing/fakes.h"

namespace {

using namespace brivelo;

class Recorder final : public SpeechOut {
 public:
  void speak(const std::string& text, bool interrupt) override {
    if (!text.empty()) said.push_back({text, interrupt});
  }
  std::vector<std::pair<std::string, bool>> said;
};

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: seeded_transcript SEED KEY...\n");
    return 2;
  }
  const std::map<std::string, int> named = {
      {"Enter", KEY_RETURN}, {"Escape", KEY_ESCAPE}, {"Up", KEY_UP},     {"Down", KEY_DOWN},
      {"Left", KEY_LEFT},    {"Right", KEY_RIGHT},   {"F2", KEY_F2},     {"Space", KEY_SPACE},
      {"Backspace", KEY_BACK}};
  testing::TempDir dir;
  testing::SimTime time;
  testing::FakeAudio audio(time);
  testing::FakeView view;
  Recorder speech;
  StdUniformSource random(std::strtoull(argv[1], nullptr, 10));
  PlayFlow flow(PlayFlowDeps{
      .audio = audio,
      .speech = speech,
      .clock = time,
      .scheduler = time,
      .view = view,
      .random = random,
      .history_path = dir.path() / "history.json",
      .achievements_path = dir.path() / "achievements.json",
      .settings_path = dir.path() / "settings.json",
  });
  flow.boot();
  time.advance(1000);
  for (int i = 2; i < argc; ++i) {
    const std::string key = argv[i];
    const auto entry = named.find(key);
    const int code = entry != named.end() ? entry->second
                     : key.size() == 1    ? std::toupper(static_cast<unsigned char>(key[0]))
                                          : -1;
    if (code < 0) {
      std::fprintf(stderr, "seeded_transcript: unknown key %s\n", key.c_str());
      return 2;
    }
    flow.on_key_down(code);
    if (entry == named.end()) flow.on_char(static_cast<unsigned char>(key[0]));
    flow.on_key_up(code);
    time.advance(1000);
  }
  std::string out = "[";
  for (std::size_t i = 0; i < speech.said.size(); ++i) {
    out += (i ? ",\n " : "") + std::string("{\"text\": ") + json_string(speech.said[i].first) +
           ", \"interrupt\": " + (speech.said[i].second ? "true" : "false") + "}";
  }
  std::printf("%s]\n", out.c_str());
  return 0;
}

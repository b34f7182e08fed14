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
#include "seeded_flow.h"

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
  testing::SeededFlow seeded(argv[1]);
  testing::FakeAudio audio(seeded.time);
  Recorder speech;
  seeded.boot(audio, speech);
  if (!seeded.press(argc - 2, argv + 2)) return 2;
  std::string out = "[";
  for (std::size_t i = 0; i < speech.said.size(); ++i) {
    out += (i ? ",\n " : "") + std::string("{\"text\": ") + json_string(speech.said[i].first) +
           ", \"interrupt\": " + (speech.said[i].second ? "true" : "false") + "}";
  }
  std::printf("%s]\n", out.c_str());
  return 0;
}

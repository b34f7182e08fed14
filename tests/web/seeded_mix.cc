// What the desktop plays of its loops for a seed and a list of keys, and the captions of its
// window: the desktop's play flow on a simulated clock, its loops kept as the desktop engine
// keeps them (the mix's policy, each change applied to the channels: stops, then starts, then a
// level). The browser check `web_same_mix` plays the same keys in the page opened with the same
// seed and compares the page's loops and mix level after each key, and its captions, with this.
//
//   seeded_mix SEED KEY...      keys as seeded_flow.h names them
// Prints {"status": [{"key", "caption"}, ...], "start": MIX, "after": [MIX, one per key]}, where
// MIX is {"loops": [{"name", "gain"}, ...] by channel, "master": gain}, at the menu's start and
// after each key; gains are linear, in the mixer's steps.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "audio_engine/mixer_policy.h"
#include "game/random.h"
#include "play/play_flow.h"
#include "play/testing/fakes.h"
#include "seeded_flow.h"

namespace {

using namespace brivelo;

// The loops on their channels, as the mixer plays them.
class MixRecorder final : public PolicyAudioOut {
 public:
  void play_one_shot(const std::string&, double, double, double) override {}
  void play_tone(const ToneParams&) override {}
  void set_master_volume(double level) override { _master = master_gain(master_level(level)); }

  nlohmann::json now() const {
    nlohmann::json loops = nlohmann::json::array();
    for (const auto& [channel, loop] : _channels) {
      loops.push_back({{"name", loop.first}, {"gain", loop.second}});
    }
    return {{"loops", loops}, {"master", _master}};
  }

 private:
  void apply_loops(const LoopChange& change) override {
    for (const int channel : change.stop) _channels.erase(channel);
    for (const LoopStart& loop : change.start) {
      _channels[loop.channel] = {std::string(loop.name), loop_gain(loop.level)};
    }
    if (change.level) {
      const auto playing = _channels.find(change.level->channel);
      if (playing != _channels.end()) playing->second.second = loop_gain(change.level->level);
    }
  }

  std::map<int, std::pair<std::string, double>> _channels;
  double _master = 1.0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: seeded_mix SEED KEY...\n");
    return 2;
  }
  testing::SeededFlow seeded(argv[1]);
  MixRecorder audio;
  testing::FakeSpeech speech(seeded.time);
  seeded.boot(audio, speech);
  const nlohmann::json at_start = audio.now();
  nlohmann::json after = nlohmann::json::array();
  if (!seeded.press(argc - 2, argv + 2, [&] { after.push_back(audio.now()); })) return 2;
  nlohmann::json status = nlohmann::json::array();
  for (const StatusField& field : STATUS_FIELDS) {
    status.push_back({{"key", field.key}, {"caption", field.caption}});
  }
  const nlohmann::json out = {{"status", status}, {"start", at_start}, {"after", after}};
  std::printf("%s\n", out.dump(1).c_str());
  return 0;
}

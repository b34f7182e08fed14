// What the desktop plays of its loops for a seed and a list of keys, and the captions of its
// window: the desktop's play flow on a simulated clock, its loops kept as the desktop engine
// keeps them (the mix's policy, each change applied to the channels: stops, then starts, then a
// level). The browser check `web_same_mix` plays the same keys in the page opened with the same
// seed and compares the page's loops and mix level after each key, and its captions, with this.
//
//   seeded_mix SEED KEY...      keys as for seeded_transcript (seeded_keys.h)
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
#include "seeded_keys.h"

namespace {

using namespace brivelo;

// The loops on their channels, as the mixer plays them.
class MixRecorder final : public AudioOut {
 public:
  void play_one_shot(const std::string&, double, double, double) override {}
  void play_tone(const ToneParams&) override {}
  void start_ambience(bool rain) override { _apply(_loops.start_ambience(rain)); }
  void stop_ambience() override { _apply(_loops.stop_ambience()); }
  void set_wind_level(double speed_kmh) override { _apply(_loops.set_wind_level(speed_kmh)); }
  void start_menu_music() override { _apply(_loops.start_menu_music()); }
  void stop_menu_music() override { _apply(_loops.stop_menu_music()); }
  bool menu_music_playing() const override { return _loops.menu_music(); }
  bool toggle_mute() override {
    _apply(_loops.toggle_mute());
    return _loops.muted();
  }
  bool muted() const override { return _loops.muted(); }
  void set_master_volume(double level) override { _master = master_gain(master_level(level)); }

  nlohmann::json now() const {
    nlohmann::json loops = nlohmann::json::array();
    for (const auto& [channel, loop] : _channels) {
      loops.push_back({{"name", loop.first}, {"gain", loop.second}});
    }
    return {{"loops", loops}, {"master", _master}};
  }

 private:
  void _apply(const LoopChange& change) {
    for (const int channel : change.stop) _channels.erase(channel);
    for (const LoopStart& loop : change.start) {
      _channels[loop.channel] = {std::string(loop.name), loop_gain(loop.level)};
    }
    if (change.level) {
      const auto playing = _channels.find(change.level->channel);
      if (playing != _channels.end()) playing->second.second = loop_gain(change.level->level);
    }
  }

  LoopMixer _loops;
  std::map<int, std::pair<std::string, double>> _channels;
  double _master = 1.0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: seeded_mix SEED KEY...\n");
    return 2;
  }
  testing::TempDir dir;
  testing::SimTime time;
  MixRecorder audio;
  testing::FakeSpeech speech(time);
  testing::FakeView view;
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
  const nlohmann::json at_start = audio.now();
  nlohmann::json after = nlohmann::json::array();
  for (int i = 2; i < argc; ++i) {
    const int code = testing::seeded_key_code(argv[i]);
    if (code < 0) {
      std::fprintf(stderr, "seeded_mix: unknown key %s\n", argv[i]);
      return 2;
    }
    flow.on_key_down(code);
    flow.on_key_up(code);
    time.advance(1000);
    after.push_back(audio.now());
  }
  nlohmann::json status = nlohmann::json::array();
  for (const StatusField& field : STATUS_FIELDS) {
    status.push_back({{"key", field.key}, {"caption", field.caption}});
  }
  const nlohmann::json out = {{"status", status}, {"start", at_start}, {"after", after}};
  std::printf("%s\n", out.dump(1).c_str());
  return 0;
}

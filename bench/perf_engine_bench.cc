// The audio engine with the game's real sounds (sounds/ of the source tree) on SDL's dummy
// driver, which mixes a 512-frame buffer about every 11.6 ms like a sound card:
//
// - BankLoad: building an AudioEngine, i.e. opening the mixer and decoding the fourteen MP3
//   files into the 16-bit bank (wall time, and CPU time of all threads); the bank's size in
//   MiB as a counter.
// - KeyToSound: what a key handler waits for: from the call of play_tone / play_one_shot to
//   the mixing pass that holds the first frame of that sound (a sound starts at the start of
//   a 512-frame buffer; a channel effect of this program notes when the pass that first reads
//   it ran). Manual time per call; median, 99th percentile and worst in counters.
//   Calls are spread at random over the buffer period, as key presses are.
// - DeviceLock_*: the longest time the engine holds the device lock (no mixing pass meanwhile;
//   longer than one 11.6 ms buffer is a dropout) at a rainy round's start, at an unmute, and
//   when the menu music starts. Counters in ms: the worst and the median over the iterations.
#include <SDL2/SDL_mixer.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio_engine/audio_engine.h"

namespace brivelo {
namespace {

using Clock = std::chrono::steady_clock;

const std::filesystem::path SOUNDS = BRIVELO_SOUND_DIR;
// Calls measured per sound: enough for a 99th percentile.
constexpr int CALLS = 300;
// Key presses fall anywhere in the buffer period: a random pause of up to two buffers.
constexpr int MAX_PAUSE_US = 23220;
// A sound that is not heard within this long counts as lost (reported, not waited for).
constexpr auto GIVE_UP = std::chrono::milliseconds(500);

void use_dummy_driver() { setenv("SDL_AUDIODRIVER", "dummy", 1); }

double mb(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

std::size_t bank_bytes(const AudioEngine& engine) {
  std::size_t bytes = 0;
  for (const auto& [name, clip] : engine.buffers()) bytes += clip.samples.size() * sizeof(std::int16_t);
  return bytes;
}

void BM_BankLoad(benchmark::State& state) {
  use_dummy_driver();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto engine = std::make_unique<AudioEngine>(SOUNDS);
    bytes = bank_bytes(*engine);
    state.PauseTiming();  // closing the mixer is not part of start-up
    engine.reset();
    state.ResumeTiming();
  }
  state.counters["bank_MB"] = mb(bytes);
}
// CPU time of the whole process: the bank is decoded on several threads.
BENCHMARK(BM_BankLoad)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The first mixing pass that reads a sound: an effect waits on every (idle) channel, and the one
// channel the new sound is played on calls it during that pass. Written on the audio thread.
struct FirstPass {
  std::atomic<Clock::rep> nanos{0};  // 0: not mixed yet
};

void SDLCALL note_first_pass(int, void*, int, void* arg) {
  auto* first = static_cast<FirstPass*>(arg);
  Clock::rep none = 0;
  first->nanos.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
}

class EngineFixture : public benchmark::Fixture {
 public:
  void SetUp(benchmark::State&) override {
    use_dummy_driver();
    _engine = std::make_unique<AudioEngine>(SOUNDS);
  }
  void TearDown(benchmark::State&) override { _engine.reset(); }

 protected:
  // Times `play` as a key handler would see it, CALLS times.
  template <typename Play>
  void measure(benchmark::State& state, Play play) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> pause_us(0, MAX_PAUSE_US);
    std::vector<double> millis;
    int lost = 0;
    for (auto _ : state) {
      std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
      FirstPass first;
      for (int channel = 0; channel < AudioEngine::CHANNEL_COUNT; ++channel) {
        Mix_UnregisterAllEffects(channel);
        Mix_RegisterEffect(channel, note_first_pass, nullptr, &first);
      }
      const Clock::time_point called = Clock::now();
      play(*_engine);
      while (first.nanos.load() == 0 && Clock::now() - called < GIVE_UP) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      Mix_HaltChannel(-1);  // silence again before the next call (and no effect left pending)
      for (int channel = 0; channel < AudioEngine::CHANNEL_COUNT; ++channel) {
        Mix_UnregisterAllEffects(channel);
      }
      _engine->live_chunk_count();
      const Clock::rep mixed = first.nanos.load();
      if (mixed == 0) {
        ++lost;
        state.SetIterationTime(std::chrono::duration<double>(GIVE_UP).count());
        continue;
      }
      const double seconds =
          std::chrono::duration<double>(Clock::time_point(Clock::duration(mixed)) - called).count();
      millis.push_back(seconds * 1e3);
      state.SetIterationTime(std::max(seconds, 0.0));
    }
    std::sort(millis.begin(), millis.end());
    if (millis.empty()) return;
    state.counters["median_ms"] = millis[millis.size() / 2];
    state.counters["p99_ms"] = millis[millis.size() * 99 / 100];
    state.counters["worst_ms"] = millis.back();
    state.counters["lost"] = lost;
  }

  std::unique_ptr<AudioEngine> _engine;
};

const ToneParams BEACON{1000.0, 920.0, 0.15, "sine", 0.0, 0.13};
const ToneParams POWER_TONE{550.0, std::nullopt, 0.09, "sine", 0.0, 0.16};
const ToneParams TIMING_TICK{620.0, std::nullopt, 0.05, "square", 0.59, 0.16};

BENCHMARK_DEFINE_F(EngineFixture, KeyToSound_PowerTone)(benchmark::State& state) {
  measure(state, [](AudioEngine& e) { e.play_tone(POWER_TONE); });
}
BENCHMARK_DEFINE_F(EngineFixture, KeyToSound_TimingTick)(benchmark::State& state) {
  measure(state, [](AudioEngine& e) { e.play_tone(TIMING_TICK); });
}
BENCHMARK_DEFINE_F(EngineFixture, KeyToSound_Beacon)(benchmark::State& state) {
  measure(state, [](AudioEngine& e) { e.play_tone(BEACON); });
}
// The third tap of a swing: the club's swing at rate 1.0.
BENCHMARK_DEFINE_F(EngineFixture, KeyToSound_SwingDriver)(benchmark::State& state) {
  measure(state, [](AudioEngine& e) { e.play_one_shot("swing_driver"); });
}
// The costliest one-shot: the longest clip, resampled.
BENCHMARK_DEFINE_F(EngineFixture, KeyToSound_Applause115)(benchmark::State& state) {
  measure(state, [](AudioEngine& e) { e.play_one_shot("applause", 0.0, 0.7, 1.15); });
}
BENCHMARK_DEFINE_F(EngineFixture, KeyToSound_Applause065)(benchmark::State& state) {
  measure(state, [](AudioEngine& e) { e.play_one_shot("applause", 0.0, 0.7, 0.65); });
}

// Runs `change` on a fresh state each iteration and reports the lock hold it caused.
void measure_lock(benchmark::State& state, AudioEngine& engine,
                  void (*prepare)(AudioEngine&), void (*change)(AudioEngine&)) {
  std::vector<double> millis;
  for (auto _ : state) {
    state.PauseTiming();
    prepare(engine);
    AudioEngine::longest_device_lock();  // forgets the preparation's holds
    state.ResumeTiming();
    change(engine);
    millis.push_back(
        std::chrono::duration<double, std::milli>(AudioEngine::longest_device_lock()).count());
  }
  std::sort(millis.begin(), millis.end());
  state.counters["median_ms"] = millis[millis.size() / 2];
  state.counters["worst_ms"] = millis.back();
}

BENCHMARK_DEFINE_F(EngineFixture, DeviceLock_RoundStart)(benchmark::State& state) {
  measure_lock(
      state, *_engine, [](AudioEngine& e) { e.stop_ambience(); },
      [](AudioEngine& e) {
        e.start_ambience(true);
        e.set_wind_level(14);
      });
}
BENCHMARK_DEFINE_F(EngineFixture, DeviceLock_Unmute)(benchmark::State& state) {
  measure_lock(
      state, *_engine,
      [](AudioEngine& e) {
        if (!e.muted()) e.toggle_mute();
      },
      [](AudioEngine& e) { e.toggle_mute(); });
}
BENCHMARK_DEFINE_F(EngineFixture, DeviceLock_MenuMusic)(benchmark::State& state) {
  measure_lock(
      state, *_engine, [](AudioEngine& e) { e.stop_menu_music(); },
      [](AudioEngine& e) { e.start_menu_music(); });
}
BENCHMARK_REGISTER_F(EngineFixture, DeviceLock_RoundStart)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK_REGISTER_F(EngineFixture, DeviceLock_Unmute)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK_REGISTER_F(EngineFixture, DeviceLock_MenuMusic)->Iterations(30)->Unit(benchmark::kMillisecond);

#define KEY_TO_SOUND(name)                  \
  BENCHMARK_REGISTER_F(EngineFixture, name) \
      ->UseManualTime()                     \
      ->Iterations(CALLS)                   \
      ->Unit(benchmark::kMillisecond)
KEY_TO_SOUND(KeyToSound_PowerTone);
KEY_TO_SOUND(KeyToSound_TimingTick);
KEY_TO_SOUND(KeyToSound_Beacon);
KEY_TO_SOUND(KeyToSound_SwingDriver);
KEY_TO_SOUND(KeyToSound_Applause115);
KEY_TO_SOUND(KeyToSound_Applause065);

}  // namespace
}  // namespace brivelo

BENCHMARK_MAIN();

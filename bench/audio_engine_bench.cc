// Cost of making the game's sounds on the UI thread: rendering a one-shot (resample, pan,
// convert) and synthesising a tone, alone and through the AudioEngine (dummy audio driver).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>

#include "audio_engine/audio_engine.h"
#include "audio_engine/signal.h"
#include "audio_engine/testing/sound_fixtures.h"

namespace brivelo {
namespace {

// The longest one-shot of the game's sound set: the applause, 3.6 s.
constexpr int LONGEST_ONE_SHOT_FRAMES = 158760;

// The flag beacon: the longest tone the game plays.
const ToneParams BEACON{1000.0, 920.0, 0.15, "sine", -0.4, 0.13};

StereoClip noise_clip(int frames) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> sample(-0.9f, 0.9f);
  StereoClip clip;
  clip.samples.resize(2 * static_cast<std::size_t>(frames));
  for (float& s : clip.samples) s = sample(random);
  return clip;
}

// Resample + pan + convert of the longest one-shot, including the chunk's allocation.
void BM_RenderOneShot(benchmark::State& state) {
  const StereoClip clip = noise_clip(LONGEST_ONE_SHOT_FRAMES);
  const double rate = static_cast<double>(state.range(0)) / 100.0;
  const PanGains gains = pan_gains(0.3, 0.8);
  for (auto _ : state) {
    auto out = std::make_unique_for_overwrite<std::int16_t[]>(one_shot_sample_count(clip, rate));
    render_one_shot(clip, rate, gains, out.get());
    benchmark::DoNotOptimize(out.get());
  }
  state.SetLabel("3.6 s clip at rate " + std::to_string(rate).substr(0, 4));
}
// The machine is shared: besides mean and median, report the fastest repetition.
double fastest(const std::vector<double>& times) { return *std::ranges::min_element(times); }

BENCHMARK(BM_RenderOneShot)
    ->Arg(115)
    ->Arg(65)
    ->Arg(100)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastest);

// Synthesis + pan + convert of the beacon's 0.15 s sweep.
void BM_RenderBeaconTone(benchmark::State& state) {
  std::vector<std::int16_t> out(2 * tone_frame_count(BEACON.duration));
  for (auto _ : state) {
    render_tone(BEACON, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_RenderBeaconTone)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

// The whole call through the engine: render, new chunk, channel choice (all 24 channels soon
// busy, so most calls take over the oldest and free its chunk).
class EngineFixture : public benchmark::Fixture {
 public:
  void SetUp(benchmark::State&) override {
    _dir = std::make_unique<testing::TempDir>();
    testing::write_fixture_sounds(_dir->path());
    testing::Pcm applause;
    applause.samples.resize(2 * LONGEST_ONE_SHOT_FRAMES, 9000);
    testing::write_wav(_dir->path() / "applause.mp3", applause);
    testing::use_dummy_driver();
    _engine = std::make_unique<AudioEngine>(_dir->path());
  }
  void TearDown(benchmark::State&) override {
    _engine.reset();
    _dir.reset();
  }

 protected:
  std::unique_ptr<testing::TempDir> _dir;
  std::unique_ptr<AudioEngine> _engine;
};

BENCHMARK_DEFINE_F(EngineFixture, PlayOneShot)(benchmark::State& state) {
  const double rate = static_cast<double>(state.range(0)) / 100.0;
  for (auto _ : state) _engine->play_one_shot("applause", 0.3, 0.8, rate);
}
BENCHMARK_REGISTER_F(EngineFixture, PlayOneShot)
    ->Arg(115)
    ->Arg(65)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastest);

BENCHMARK_DEFINE_F(EngineFixture, PlayBeaconTone)(benchmark::State& state) {
  for (auto _ : state) _engine->play_tone(BEACON);
}
BENCHMARK_REGISTER_F(EngineFixture, PlayBeaconTone)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastest);

}  // namespace
}  // namespace brivelo

BENCHMARK_MAIN();

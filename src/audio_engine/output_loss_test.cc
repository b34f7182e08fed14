// The output device going away and coming back, on SDL's disk driver: the first device writes
// into a pipe that the test reads; closing the pipe's reading end makes the device's next write
// fail, and SDL marks the device as gone, as it does when a sound server dies. A pipe that is
// no longer read leaves the device "playing" and taking no sound, as a sound server that went
// away without a word does. The engine is
// then checked as the window's timer checks it, and the reopened device's output is read back.
#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <thread>

#include "audio_engine/audio_engine.h"
#include "audio_engine/testing/device_waits.h"
#include "audio_engine/testing/sound_fixtures.h"

namespace brivelo {
namespace {

using testing::FixtureSounds;
using Clock = std::chrono::steady_clock;
using State = AudioEngine::OutputState;
using testing::settled_check;
using testing::wait_idle;
constexpr auto PATIENCE = std::chrono::seconds(60);  // a loaded machine is slow, never stuck

// Reads (and drops) whatever the device writes into a named pipe, until closed.
class PipeReader {
 public:
  explicit PipeReader(const std::filesystem::path& fifo) {
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    _thread = std::jthread([this, fifo] {
      _fd = ::open(fifo.c_str(), O_RDONLY);  // waits for the device to open its end
      char buffer[4096];
      while (!_stop) {
        if (_paused) {
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          continue;
        }
        if (::read(_fd, buffer, sizeof buffer) <= 0) break;
      }
    });
  }
  ~PipeReader() { close(); }
  // Stops reading but keeps the pipe open: once the pipe is full, the device's write waits.
  void pause() { _paused = true; }
  // Stops reading and closes the reading end: the writer's next write fails.
  void close() {
    if (_closed) return;
    _closed = true;
    _stop = true;
    _thread.join();
    ::close(_fd);
  }

 private:
  std::atomic<bool> _stop{false};
  std::atomic<bool> _paused{false};
  bool _closed = false;
  int _fd = -1;
  std::jthread _thread;
};

struct Loop {
  const char* name;
  double level;
};

struct Case {
  const char* name;  // the test's name: what happens
  bool muted;
  std::function<void(AudioEngine&)> before_loss;
  std::function<void(AudioEngine&)> while_lost;
  std::vector<Loop> heard_after;  // what the reopened device plays, at what level
};

class OutputLossTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    std::signal(SIGPIPE, SIG_IGN);  // the failed write must fail, not end the test
    testing::write_fixture_sounds(_dir.path());
  }
  testing::TempDir _dir;
};

// The engine goes through losing its device, stays without one past the notice, and comes back
// with the loops the bookkeeping names, at their levels, under the mute and master volume.
TEST_P(OutputLossTest, LoopsLevelsMuteAndMasterVolumeComeBackWithTheDevice) {
  using F = FixtureSounds;
  const Case& c = GetParam();
  const std::filesystem::path fifo = _dir.path() / "first_device";
  const std::filesystem::path after = _dir.path() / "second_device.raw";
  PipeReader reader(fifo);
  testing::use_disk_driver(fifo);
  auto engine = std::make_unique<AudioEngine>(_dir.path());
  c.before_loss(*engine);
  engine->set_master_volume(0.5);
  if (c.muted) engine->toggle_mute();
  ASSERT_EQ(engine->check_output(Clock::now()), State::playing);

  // No driver at all until the test says so: the first attempts to reopen fail.
  setenv("SDL_AUDIODRIVER", "nonexistent", 1);
  reader.close();
  const auto deadline = Clock::now() + PATIENCE;
  State state = State::playing;
  const Clock::time_point lost_at = Clock::now();
  while ((state = engine->check_output(lost_at)) == State::playing) {
    ASSERT_LT(Clock::now(), deadline) << "the loss was never noticed";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(state, State::lost);
  EXPECT_FALSE(engine->output_open());
  // The game goes on meanwhile: every call is taken, nothing is played.
  engine->play_one_shot("swing_driver");
  engine->play_tone(ToneParams{});
  c.while_lost(*engine);
  EXPECT_EQ(engine->live_chunk_count(), 0u);
  // Told once, LOST_NOTICE_AFTER after the loss, and not again.
  EXPECT_EQ(settled_check(*engine, lost_at + std::chrono::milliseconds(2999)), State::lost);
  EXPECT_EQ(settled_check(*engine, lost_at + std::chrono::milliseconds(3000)),
            State::lost_for_long);
  EXPECT_EQ(settled_check(*engine, lost_at + std::chrono::milliseconds(3500)), State::lost);
  EXPECT_EQ(settled_check(*engine, lost_at + std::chrono::seconds(60)), State::lost);
  EXPECT_FALSE(engine->device_error().empty());

  // The next opening started after the device is back finds it.
  wait_idle(*engine);
  testing::use_disk_driver(after);
  EXPECT_EQ(settled_check(*engine, lost_at + std::chrono::seconds(61)), State::lost);
  EXPECT_EQ(settled_check(*engine, lost_at + std::chrono::seconds(61)), State::reopened);
  EXPECT_TRUE(engine->output_open());
  EXPECT_EQ(engine->check_output(lost_at + std::chrono::seconds(62)), State::playing);
  EXPECT_EQ(engine->muted(), c.muted);
  EXPECT_EQ(engine->master_volume(), 0.5);
  const std::uint64_t from = engine->output_frames();
  while (engine->output_frames() < from + 2 * F::LOOP_FRAMES) {
    ASSERT_LT(Clock::now(), deadline) << "the new device stopped";
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  engine.reset();

  const std::vector<std::int16_t> out = testing::read_output(after);
  std::size_t start = 0;
  while (start < out.size() / 2 && out[2 * start] == 0 && out[2 * start + 1] == 0) ++start;
  if (c.heard_after.empty()) {
    EXPECT_EQ(start, out.size() / 2) << "sound while muted";
    return;
  }
  ASSERT_GE(out.size() / 2, start + F::LOOP_FRAMES / 4) << "nothing heard after reopening";
  std::vector<testing::Pcm> loops;
  for (const Loop& loop : c.heard_after) loops.push_back(testing::fixture_pcm(loop.name));
  // Each loop from its beginning, at its level, the whole mix at half.
  for (std::size_t k = 0; k < F::LOOP_FRAMES / 4; ++k) {
    double expected = 0;
    for (std::size_t i = 0; i < loops.size(); ++i) {
      const double level = std::lround(c.heard_after[i].level * 255.0) / 255.0;
      expected += to_pcm16_sample(loops[i].samples[2 * k] / 32768.0f) * level * 0.5;
    }
    ASSERT_NEAR(out[2 * (start + k)], expected, 1.5 * loops.size()) << "frame " << k;
    ASSERT_NEAR(out[2 * (start + k) + 1], expected, 1.5 * loops.size()) << "frame " << k;
  }
}

const auto NOTHING = [](AudioEngine&) {};

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputLossTest,
    ::testing::Values(
        Case{"RainyRoundWithTheWindOfA20KmhHole", false,
             [](AudioEngine& e) {
               e.start_ambience(true);
               e.set_wind_level(20);
             },
             NOTHING,
             {{"wind_ambience", wind_level(20)},
              {"birds_ambience", AudioEngine::BIRDS_LEVEL},
              {"rain_ambience", AudioEngine::RAIN_LEVEL}}},
        Case{"BackToTheMenuWhileTheDeviceIsGone", false,
             [](AudioEngine& e) { e.start_ambience(false); },
             [](AudioEngine& e) {
               e.stop_ambience();
               e.start_menu_music();
             },
             {{"menu_music", AudioEngine::MENU_MUSIC_LEVEL}}},
        Case{"MutedDuringARound", true,
             [](AudioEngine& e) {
               e.start_ambience(false);
               e.set_wind_level(6);
             },
             NOTHING, {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Unmuting after the device came back brings the ambience in at the last hole's wind.
TEST_F(OutputLossTest, UnmutingAfterTheDeviceCameBackStartsTheAmbience) {
  const std::filesystem::path fifo = _dir.path() / "first_device";
  PipeReader reader(fifo);
  testing::use_disk_driver(fifo);
  AudioEngine engine(_dir.path());
  engine.start_ambience(false);
  engine.set_wind_level(6);
  engine.toggle_mute();
  testing::use_disk_driver(_dir.path() / "second_device.raw");
  reader.close();
  const auto deadline = Clock::now() + PATIENCE;
  while (settled_check(engine, Clock::now()) != State::reopened) {
    ASSERT_LT(Clock::now(), deadline) << "never reopened";
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(Mix_Playing(AudioEngine::WIND_CHANNEL), 1);  // running silently
  engine.watch_for_sound();
  EXPECT_FALSE(engine.toggle_mute());
  while (!engine.first_sound_frame()) {
    ASSERT_LT(Clock::now(), deadline) << "nothing heard after unmuting";
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(engine.ambience_channels().size(), 2u);
}

// A device that stops taking sound while SDL still says it plays (a sound server gone without a
// word, as under SDL's own PipeWire driver) is taken as lost once it has stood still for
// STALL_AFTER, long before SDL could tell, and comes back with the menu music.
TEST_F(OutputLossTest, DeviceThatStopsTakingSoundIsTakenAsLost) {
  using namespace std::chrono_literals;
  constexpr auto STALL_AFTER = OutputStallWatch::STALL_AFTER;
  // When the pipe is finally closed and SDL itself would report the device gone.
  constexpr auto CLOSED_AFTER = STALL_AFTER + 5s;
  const std::filesystem::path fifo = _dir.path() / "first_device";
  const std::filesystem::path after = _dir.path() / "second_device.raw";
  PipeReader reader(fifo);
  testing::use_disk_driver(fifo);
  auto engine = std::make_unique<AudioEngine>(_dir.path());
  engine->start_menu_music();
  const auto deadline = Clock::now() + PATIENCE;
  // A device that plays is never taken for lost, however often it is checked.
  // (Past the time a device just opened is given to settle, so that STALL_AFTER is measured.)
  const auto steady_for = OutputStallWatch::SETTLE_AFTER_OPEN + 500ms;
  for (const auto steady_until = Clock::now() + steady_for; Clock::now() < steady_until;) {
    ASSERT_EQ(engine->check_output(Clock::now()), State::playing);
    std::this_thread::sleep_for(50ms);
  }

  testing::use_disk_driver(after);
  reader.pause();
  const Clock::time_point paused_at = Clock::now();
  std::atomic<Clock::rep> closed_at{0};
  std::jthread closer([&] {
    std::this_thread::sleep_until(paused_at + CLOSED_AFTER);
    closed_at = Clock::now().time_since_epoch().count();
    reader.close();
  });
  Clock::time_point asked;
  State state = State::playing;
  while (state == State::playing) {
    ASSERT_LT(Clock::now(), deadline) << "the stall was never noticed";
    std::this_thread::sleep_for(50ms);
    asked = Clock::now();
    state = engine->check_output(asked);
  }
  EXPECT_GE(asked - paused_at, STALL_AFTER) << "taken as lost while it still played";
  std::printf("taken as lost %.3f s after the device stopped taking sound\n",
              std::chrono::duration<double>(asked - paused_at).count());
  const Clock::rep closed = closed_at;
  EXPECT_TRUE(closed == 0 || asked.time_since_epoch().count() < closed)
      << "noticed only when SDL reported the closed pipe, "
      << std::chrono::duration<double>(asked - paused_at).count() << " s after the pipe stalled";
  while (state != State::reopened) {
    ASSERT_LT(Clock::now(), deadline) << "never reopened";
    state = settled_check(*engine, Clock::now());
  }
  EXPECT_TRUE(engine->menu_music_playing());
  const std::uint64_t from = engine->output_frames();
  while (engine->output_frames() < from + FixtureSounds::LOOP_FRAMES) {
    ASSERT_LT(Clock::now(), deadline) << "the new device stopped";
    std::this_thread::sleep_for(2ms);
  }
  engine.reset();
  const std::vector<std::int16_t> out = testing::read_output(after);
  EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](std::int16_t s) { return s != 0; }))
      << "no menu music on the reopened device";
}

}  // namespace
}  // namespace brivelo

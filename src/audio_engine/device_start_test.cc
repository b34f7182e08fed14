// Getting the device without ever making the caller wait for it: an engine started in the
// background with no device at all, and with a device whose opening never returns (SDL's disk
// driver opening a named pipe that nobody reads: the open waits, as libpulse waits on a sound
// server that accepts the connection and never links the stream).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <map>
#include <thread>

#include "audio_engine/audio_engine.h"
#include "audio_engine/testing/device_waits.h"
#include "audio_engine/testing/sound_fixtures.h"

namespace brivelo {
namespace {

using namespace std::chrono_literals;
using testing::FixtureSounds;
using Clock = std::chrono::steady_clock;
using State = AudioEngine::OutputState;
using testing::settled_check;
using testing::wait_idle;
using Start = AudioEngine::DeviceStart;
constexpr auto PATIENCE = std::chrono::seconds(60);  // a loaded machine is slow, never stuck

// Frames of the disk file with any non-zero sample.
bool any_sound(const std::filesystem::path& file) {
  const std::vector<std::int16_t> out = testing::read_output(file);
  return std::any_of(out.begin(), out.end(), [](std::int16_t s) { return s != 0; });
}

class DeviceStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::signal(SIGPIPE, SIG_IGN);  // a pipe closed under a writing device fails its write
    testing::write_fixture_sounds(_dir.path());
  }
  testing::TempDir _dir;
};

// No device at start: the engine is made, says so once, keeps trying, and when a device
// appears starts the menu music asked for meanwhile.
TEST_F(DeviceStartTest, NoDeviceAtStartIsToldOnceAndTheMusicStartsWhenOneAppears) {
  setenv("SDL_AUDIODRIVER", "nonexistent", 1);
  AudioEngine engine(_dir.path(), Start::in_background);
  EXPECT_FALSE(engine.output_open());
  engine.start_menu_music();
  engine.play_one_shot("swing_driver");  // dropped, as while a device is lost
  EXPECT_EQ(engine.live_chunk_count(), 0u);
  const Clock::time_point t0 = Clock::now();
  EXPECT_EQ(settled_check(engine, t0), State::missing_at_start);
  EXPECT_FALSE(engine.device_error().empty());
  // Told once: neither again nor as a loss, however long it lasts.
  for (const auto at : {400ms, 3000ms, 3400ms, 60000ms}) {
    EXPECT_EQ(settled_check(engine, t0 + at), State::lost) << at.count() << " ms";
  }
  EXPECT_TRUE(engine.menu_music_playing());

  wait_idle(engine);
  const std::filesystem::path out = _dir.path() / "device.raw";
  testing::use_disk_driver(out);
  State state = State::lost;
  const auto deadline = Clock::now() + PATIENCE;
  for (auto at = t0 + 61s; state == State::lost; at += 400ms) {
    ASSERT_LT(Clock::now(), deadline) << "the device that appeared was never opened";
    state = settled_check(engine, at);
  }
  EXPECT_EQ(state, State::opened);
  EXPECT_TRUE(engine.output_open());
  const std::uint64_t from = engine.output_frames();
  while (engine.output_frames() < from + FixtureSounds::LOOP_FRAMES) {
    ASSERT_LT(Clock::now(), deadline) << "the device stopped";
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_TRUE(any_sound(out)) << "no menu music once the device opened";
}

// The bank comes out the same decoded in the background without any device.
TEST_F(DeviceStartTest, TheBankIsTheSameDecodedWithoutADevice) {
  std::map<std::string, BankClip> with_device;
  testing::use_disk_driver(_dir.path() / "device.raw");
  {
    AudioEngine engine(_dir.path());
    with_device = engine.buffers();
  }
  setenv("SDL_AUDIODRIVER", "nonexistent", 1);
  AudioEngine engine(_dir.path(), Start::in_background);
  engine.wait_for_bank();
  EXPECT_TRUE(engine.bank_ready());
  ASSERT_EQ(engine.buffers().size(), with_device.size());
  for (const auto& [name, clip] : with_device) {
    EXPECT_EQ(engine.buffers().at(name).samples, clip.samples) << name;
  }
}

// A device is there at start: the first check reports it opened and the music plays.
TEST_F(DeviceStartTest, ADeviceAtStartOpensInTheBackground) {
  const std::filesystem::path out = _dir.path() / "device.raw";
  testing::use_disk_driver(out);
  AudioEngine engine(_dir.path(), Start::in_background);
  engine.wait_for_bank();  // the listener is told of each sound decoded as well
  std::atomic<int> told{0};
  engine.set_device_listener([&told] { ++told; });
  engine.start_menu_music();
  EXPECT_EQ(settled_check(engine, Clock::now()), State::opened);
  EXPECT_EQ(engine.check_output(Clock::now()), State::playing);
  EXPECT_TRUE(engine.device_error().empty());
  const auto deadline = Clock::now() + PATIENCE;
  while (engine.output_frames() < FixtureSounds::LOOP_FRAMES) {
    ASSERT_LT(Clock::now(), deadline) << "the device stopped";
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_TRUE(any_sound(out));
  // Set before the opening ended (it is fast): told once, or not at all if it had ended.
  EXPECT_LE(told.load(), 1);
}

// A named pipe nobody reads yet: the disk driver's open waits until a reader comes.
class HangingDevice {
 public:
  explicit HangingDevice(const std::filesystem::path& fifo) : _fifo(fifo) {
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    testing::use_disk_driver(fifo);
  }
  ~HangingDevice() { answer(); }
  // Opens the reading end (the device's open returns) and reads until the writer goes.
  void answer() {
    if (_answered.exchange(true)) return;
    _reader = std::jthread([this](std::stop_token stop) {
      const int fd = ::open(_fifo.c_str(), O_RDONLY);
      char buffer[4096];
      while (!stop.stop_requested() && ::read(fd, buffer, sizeof buffer) > 0) {
      }
      ::close(fd);  // a device still writing then fails, and SDL takes it as gone
    });
  }
  bool answered() const { return _answered; }

 private:
  std::filesystem::path _fifo;
  std::atomic<bool> _answered{false};
  std::jthread _reader;
};

// While the opening waits, the caller is never kept waiting: the engine is made, checked, and
// asked for sounds, all answered while the device still has not answered; the player is told
// after LOST_NOTICE_AFTER; once the device answers, the next check opens it.
TEST_F(DeviceStartTest, AnOpeningThatNeverReturnsKeepsNoCallerWaiting) {
  HangingDevice device(_dir.path() / "device");
  // If any call below waited for the device, it would wait until this fires.
  std::jthread rescue([&device](std::stop_token stop) {
    const auto until = Clock::now() + PATIENCE;
    while (!stop.stop_requested() && Clock::now() < until) std::this_thread::sleep_for(10ms);
    device.answer();
  });
  AudioEngine engine(_dir.path(), Start::in_background);
  const Clock::time_point t0 = Clock::now();
  engine.start_menu_music();
  EXPECT_EQ(engine.check_output(t0), State::lost);
  engine.play_one_shot("swing_driver");
  engine.play_tone(ToneParams{});
  engine.toggle_mute();
  engine.toggle_mute();
  engine.set_master_volume(0.5);
  EXPECT_EQ(engine.check_output(t0 + 2999ms), State::lost);
  EXPECT_EQ(engine.check_output(t0 + 3000ms), State::missing_at_start);
  EXPECT_EQ(engine.check_output(t0 + 3400ms), State::lost);
  EXPECT_TRUE(engine.device_busy());
  EXPECT_FALSE(device.answered()) << "a call waited for the device";

  device.answer();
  State state = State::lost;
  const auto deadline = Clock::now() + PATIENCE;
  while ((state = engine.check_output(Clock::now())) == State::lost) {
    ASSERT_LT(Clock::now(), deadline) << "never opened after the device answered";
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(state, State::opened);
  EXPECT_EQ(engine.master_volume(), 0.5);
  rescue.request_stop();
}

// An engine that goes away while the opening still waits gives it DEVICE_FAREWELL and no more,
// and the mixer is then known to be in use: no other engine is made. (Last in this file: the
// abandoned opening keeps the mixer for the rest of the process.)
TEST_F(DeviceStartTest, ZzGoingAwayWhileTheOpeningWaitsTakesAtMostTheFarewell) {
  HangingDevice device(_dir.path() / "device");
  auto engine = std::make_unique<AudioEngine>(_dir.path(), Start::in_background);
  engine->check_output(Clock::now());
  const Clock::time_point before = Clock::now();
  engine.reset();
  EXPECT_GE(Clock::now() - before, AudioEngine::DEVICE_FAREWELL);
  EXPECT_FALSE(device.answered());
  EXPECT_THROW(AudioEngine{_dir.path()}, AudioDeviceError);
  device.answer();  // the opening ends now, and its device plays to the end of the process
}

}  // namespace
}  // namespace brivelo

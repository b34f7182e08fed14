// What the device is asked for under each of SDL's drivers, the queue that request leaves a
// pipewire-pulse server, and the environment it is asked through: set only while the device
// opens, and never over the player's own settings.
#include "audio_engine/device_request.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace brivelo {
namespace {

constexpr double RATE = 44100.0;

std::string value_of(const DeviceRequest& request, const char* name) {
  for (const PulseSetting& setting : request.pulse) {
    if (std::string(setting.name) == name) return setting.value;
  }
  return "";
}

struct DriverCase {
  const char* driver;
  int buffer_frames;
  bool asks_pulse;
};

class DeviceRequestByDriver : public ::testing::TestWithParam<DriverCase> {};

TEST_P(DeviceRequestByDriver, AsksTheBufferAndLatencyOfItsPath) {
  const DriverCase& c = GetParam();
  const DeviceRequest request = device_request(c.driver);
  EXPECT_EQ(request.buffer_frames, c.buffer_frames);
  EXPECT_EQ(!request.pulse.empty(), c.asks_pulse);
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, DeviceRequestByDriver,
    ::testing::Values(DriverCase{"pulseaudio", 128, true}, DriverCase{"pipewire", 256, false},
                      DriverCase{"alsa", 256, false}, DriverCase{"disk", 256, false},
                      DriverCase{"", 256, false}),
    [](const ::testing::TestParamInfo<DriverCase>& info) {
      return std::string(*info.param.driver != '\0' ? info.param.driver : "none");
    });

TEST(DeviceRequest, ThroughAPulseServerAsksEveryVariableItMayKeep) {
  const DeviceRequest request = device_request("pulseaudio");
  ASSERT_EQ(request.pulse.size(), PulseEnvironment::NAMES.size());
  for (const char* name : PulseEnvironment::NAMES) {
    EXPECT_NE(value_of(request, name), "") << name;
  }
}

// pipewire-pulse's arithmetic for a stream that asks for latency adjustment and leaves the
// request size to the server, as SDL does: request m = max(min(default, tlength / 4), minimum);
// for a target T above 2 m it keeps (T + 2 m) / 2 queued (frames at 44100 Hz).
double frames_of(const std::string& fraction) {
  unsigned num = 0, denom = 0;
  EXPECT_EQ(std::sscanf(fraction.c_str(), "%u/%u", &num, &denom), 2) << fraction;
  return denom == 0 ? 0 : num * RATE / denom;
}

TEST(DeviceRequest, LeavesPipeWirePulseAQueueThatTakesWholeBuffersWithMargin) {
  const DeviceRequest request = device_request("pulseaudio");
  const double target = std::atof(value_of(request, "PULSE_LATENCY_MSEC").c_str()) * RATE / 1000;
  const double minimum = frames_of(value_of(request, "PULSE_PROP_pulse.min.req"));
  const double fallback = frames_of(value_of(request, "PULSE_PROP_pulse.default.req"));
  const double ask = std::max(std::min(fallback, target / 4), minimum);
  ASSERT_GT(target, 2 * ask);
  const double queued = (target + 2 * ask) / 2;
  const double margin_ms = (queued - request.buffer_frames) * 1000 / RATE;
  // SDL writes only a whole buffer: a queue shorter than a buffer and a request never has room.
  EXPECT_GE(queued, request.buffer_frames + ask);
  // Ahead of a new sound lies the queue less SDL's buffer: short for the ear (12 ms from key to
  // ear leave about 4 ms to it), and at least one graph cycle at the smallest quantum
  // pipewire-pulse runs its streams at (128 frames), or a mixing thread one cycle late
  // underruns (2.8 ms of margin dropped out 85 times in 60 s on two busy cores).
  EXPECT_GE(queued - request.buffer_frames, 128);
  EXPECT_LE(margin_ms, 4.0);
}

// Each case starts from an environment without the variables, as a player's usually is.
class PulseEnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : PulseEnvironment::NAMES) unsetenv(name);
  }
  void TearDown() override { SetUp(); }
  static std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? "<unset>" : value;
  }
};

TEST_F(PulseEnvironmentTest, SetsTheRequestOnlyWhileTheDeviceOpens) {
  PulseEnvironment environment;
  environment.reserve();
  const DeviceRequest request = device_request("pulseaudio");
  for (const char* name : PulseEnvironment::NAMES) EXPECT_EQ(env(name), "") << name;
  {
    const PulseEnvironment::Asking asking(environment, request.pulse);
    for (const char* name : PulseEnvironment::NAMES) {
      EXPECT_EQ(env(name), value_of(request, name)) << name;
    }
  }
  for (const char* name : PulseEnvironment::NAMES) EXPECT_EQ(env(name), "") << name;
}

TEST_F(PulseEnvironmentTest, LeavesThePlayersOwnSettingAlone) {
  setenv("PULSE_LATENCY_MSEC", "60", 1);
  PulseEnvironment environment;
  environment.reserve();
  EXPECT_FALSE(environment.owns("PULSE_LATENCY_MSEC"));
  EXPECT_TRUE(environment.owns("PULSE_PROP_pulse.min.req"));
  {
    const PulseEnvironment::Asking asking(environment, device_request("pulseaudio").pulse);
    EXPECT_EQ(env("PULSE_LATENCY_MSEC"), "60");
    EXPECT_EQ(env("PULSE_PROP_pulse.min.req"), PIPEWIRE_PULSE_REQUEST);
  }
  EXPECT_EQ(env("PULSE_LATENCY_MSEC"), "60");
}

TEST_F(PulseEnvironmentTest, WithoutReservingSetsNothing) {
  const PulseEnvironment environment;  // reserve() not called: no room was made
  {
    const PulseEnvironment::Asking asking(environment, device_request("pulseaudio").pulse);
    for (const char* name : PulseEnvironment::NAMES) EXPECT_EQ(env(name), "<unset>") << name;
  }
}

TEST_F(PulseEnvironmentTest, OtherDriversAskNothing) {
  PulseEnvironment environment;
  environment.reserve();
  const PulseEnvironment::Asking asking(environment, device_request("pipewire").pulse);
  for (const char* name : PulseEnvironment::NAMES) EXPECT_EQ(env(name), "") << name;
}

}  // namespace
}  // namespace brivelo

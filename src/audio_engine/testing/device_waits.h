// Waiting for the engine's helper thread in the engine's tests (the test's thread stands for the
// UI thread): header only, for test programs that link GoogleTest and the engine.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "audio_engine/audio_engine.h"

namespace brivelo::testing {

// A loaded machine is slow, never stuck.
inline constexpr std::chrono::seconds DEVICE_PATIENCE{60};

// Waits until no opening or closing of the device runs on the engine's helper thread (which
// reads the driver's environment when it starts SDL audio); a failure of the test if one never
// ends.
inline void wait_idle(const AudioEngine& engine) {
  const auto deadline = std::chrono::steady_clock::now() + DEVICE_PATIENCE;
  while (engine.device_busy()) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "an opening of the device never ended";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The engine's answer at `at` once the opening running on its helper thread has ended: checks
// collect an ended opening, and start one at most every RETRY_AFTER.
inline AudioEngine::OutputState settled_check(AudioEngine& engine,
                                              std::chrono::steady_clock::time_point at) {
  wait_idle(engine);
  return engine.check_output(at);
}

}  // namespace brivelo::testing

#include "speech/background_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace brivelo {
namespace {

using namespace std::chrono_literals;

// An output that hangs on its first text until released, as a stuck speech service would.
// Shared, so that it outlives a BackgroundOutput that gave up waiting for its worker.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  bool entered = false;
  bool left = false;
  bool destroyed = false;
  std::vector<std::string> got;

  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  // Waits until the output has taken its first text and is stuck in it.
  bool wait_entered() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 30s, [&] { return entered; });
  }
  bool wait_destroyed() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 30s, [&] { return left && destroyed; });
  }
};

class StuckOutput : public SpeechBackend {
 public:
  explicit StuckOutput(std::shared_ptr<Gate> gate) : _gate(std::move(gate)) {}
  ~StuckOutput() override {
    std::lock_guard lock(_gate->mutex);
    _gate->destroyed = true;
    _gate->changed.notify_all();
  }
  void say(const std::string& text, bool interrupt) override {
    std::unique_lock lock(_gate->mutex);
    _gate->got.push_back(text + (interrupt ? "!" : ""));
    _gate->entered = true;
    _gate->changed.notify_all();
    _gate->changed.wait(lock, [&] { return _gate->open; });
    _gate->left = true;
    _gate->changed.notify_all();
  }

 private:
  std::shared_ptr<Gate> _gate;
};

class BackgroundOutputTest : public ::testing::Test {
 protected:
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
  BackgroundOutput out{std::make_unique<StuckOutput>(gate)};

  std::vector<std::string> got_after_release() {
    gate->release();
    EXPECT_TRUE(out.wait_idle(30s));
    std::lock_guard lock(gate->mutex);
    return gate->got;
  }
};

TEST_F(BackgroundOutputTest, SayReturnsWhileTheOutputIsStuckAndOrderIsKept) {
  out.say("Primero", true);
  ASSERT_TRUE(gate->wait_entered());
  out.say("Segundo", false);  // would never return if say() waited for the output
  out.say("Tercero", false);
  EXPECT_FALSE(out.wait_idle(10ms));
  EXPECT_EQ(got_after_release(), (std::vector<std::string>{"Primero!", "Segundo", "Tercero"}));
}

TEST_F(BackgroundOutputTest, AnInterruptDropsTheTextsStillWaiting) {
  out.say("Hablando", false);
  ASSERT_TRUE(gate->wait_entered());
  out.say("En cola", false);
  out.say("Otro en cola", true);
  out.say("Corta todo", true);
  out.say("Detrás", false);
  EXPECT_EQ(got_after_release(), (std::vector<std::string>{"Hablando", "Corta todo!", "Detrás"}));
}

TEST_F(BackgroundOutputTest, WhenTooManyWaitTheNewestAreLost) {
  out.say("Atascado", false);
  ASSERT_TRUE(gate->wait_entered());
  for (size_t i = 0; i < BackgroundOutput::MAX_WAITING + 5; ++i) out.say(std::to_string(i), false);
  const auto got = got_after_release();
  ASSERT_EQ(got.size(), BackgroundOutput::MAX_WAITING + 1);
  EXPECT_EQ(got[1], "0");
  EXPECT_EQ(got.back(), std::to_string(BackgroundOutput::MAX_WAITING - 1));
}

TEST(BackgroundOutputStop, AWorkerStuckInTheOutputIsLeftToFinishAlone) {
  auto gate = std::make_shared<Gate>();
  {
    BackgroundOutput out(std::make_unique<StuckOutput>(gate));
    out.say("Colgado", true);
    ASSERT_TRUE(gate->wait_entered());
    out.say("Nunca enviado", false);
  }  // gives up after STOP_WAIT; the worker still holds what it uses
  {
    std::lock_guard lock(gate->mutex);
    EXPECT_FALSE(gate->destroyed);
  }
  gate->release();
  ASSERT_TRUE(gate->wait_destroyed());  // the worker freed the output itself, once unstuck
  std::lock_guard lock(gate->mutex);
  EXPECT_EQ(gate->got, (std::vector<std::string>{"Colgado!"}));
}

}  // namespace
}  // namespace brivelo

// Following the screen reader on a thread of its own, with a scripted probe in place of the
// desktop's buses.
#include "speech/screen_reader_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace brivelo {
namespace {

using namespace std::chrono_literals;

// A probe whose answer the test sets, and a listener that records what it was told. Held
// shared by the probe: the watch's thread is detached and may still be in a probe when the
// test ends.
struct Script : std::enable_shared_from_this<Script> {
  std::atomic<bool> answer{false};
  std::atomic<int> probes{0};
  std::mutex mutex;
  std::condition_variable told_cv;
  std::vector<bool> told;

  std::atomic<bool> registered{true};
  ScreenReaderWatch::Probe probe() {
    return [self = shared_from_this()] {
      ++self->probes;
      return ScreenReaderWatch::Answer{.running = self->answer.load(),
                                       .registered = self->registered.load()};
    };
  }
  void listen(bool running) {
    std::lock_guard lock(mutex);
    told.push_back(running);
    told_cv.notify_all();
  }
  bool wait_told(size_t count) {
    std::unique_lock lock(mutex);
    return told_cv.wait_for(lock, 10s, [&] { return told.size() >= count; });
  }
};

TEST(ScreenReaderWatch, FollowsTheScreenReaderGoingAndComingBack) {
  const auto script = std::make_shared<Script>();
  script->answer = true;
  ScreenReaderWatch watch(script->probe(), 5ms);
  EXPECT_TRUE(watch.first_answer(10s));
  watch.set_listener([&](bool running) { script->listen(running); });
  script->answer = false;
  ASSERT_TRUE(script->wait_told(1));
  EXPECT_FALSE(watch.running());
  script->answer = true;
  ASSERT_TRUE(script->wait_told(2));
  EXPECT_TRUE(watch.running());
  std::lock_guard lock(script->mutex);
  EXPECT_EQ(script->told, (std::vector<bool>{false, true}));
}

TEST(ScreenReaderWatch, ASessionBeginsOnceTheWindowIsKnownAndChangesAtEachComingBack) {
  const auto script = std::make_shared<Script>();
  script->answer = true;
  script->registered = false;
  ScreenReaderWatch watch(script->probe(), 5ms);
  ASSERT_TRUE(watch.first_answer(10s));
  EXPECT_EQ(watch.session(), 0u);  // Orca runs, but would not hear the window yet
  watch.set_listener([&](bool running) { script->listen(running); });
  script->registered = true;
  for (int i = 0; i < 2000 && watch.session() == 0; ++i) std::this_thread::sleep_for(5ms);
  const std::uint64_t first = watch.session();
  EXPECT_NE(first, 0u);
  script->answer = false;
  ASSERT_TRUE(script->wait_told(1));
  EXPECT_EQ(watch.session(), 0u);
  script->answer = true;
  ASSERT_TRUE(script->wait_told(2));
  EXPECT_NE(watch.session(), 0u);
  EXPECT_NE(watch.session(), first);
}

TEST(ScreenReaderWatch, AHungProbeNeverHoldsUpItsCallers) {
  const auto gate = std::make_shared<std::mutex>();  // shared: see Script
  gate->lock();  // the "bus" never answers until the end of the test
  ScreenReaderWatch watch([gate] {
    std::lock_guard wait(*gate);
    return ScreenReaderWatch::Answer{.running = true, .registered = true};
  });
  // Both return while the probe is still stuck, with "none".
  EXPECT_FALSE(watch.first_answer(50ms));
  EXPECT_FALSE(watch.running());
  gate->unlock();
  EXPECT_TRUE(watch.first_answer(10s));
}

TEST(ScreenReaderWatch, AProbeThatThrowsCountsAsNoScreenReader) {
  struct Looks {
    std::atomic<int> calls{0};
    std::atomic<bool> first_read{false};
  };
  const auto looks = std::make_shared<Looks>();  // shared: see Script
  ScreenReaderWatch watch([looks]() -> ScreenReaderWatch::Answer {
    if (++looks->calls == 1) throw std::runtime_error("bus gone");
    // The reader comes back only once the failed look has been read, however late the test runs.
    while (!looks->first_read) std::this_thread::sleep_for(1ms);
    return {.running = true, .registered = true};
  }, 5ms);
  EXPECT_FALSE(watch.first_answer(10s));
  looks->first_read = true;
  for (int i = 0; i < 2000 && !watch.running(); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(watch.running());
}

}  // namespace
}  // namespace brivelo

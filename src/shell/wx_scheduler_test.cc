// The one-shot timers run in a console wx event loop: no display is needed.
#include "shell/wx_scheduler.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace brivelo {
namespace {

// A wx console application and its event loop, run until stop() or a generous deadline.
class WxLoop {
 public:
  // The console application object (wxTheApp would cast it to the GUI class).
  WxLoop() : _loop(wxAppConsole::GetInstance()->GetTraits()->CreateEventLoop()) {}
  // Runs the loop; false when the deadline ended it.
  bool run(WxScheduler& scheduler, int deadline_ms = 20000) {
    bool timed_out = false;
    TimerId guard = scheduler.call_after(deadline_ms, [&] {
      timed_out = true;
      stop();
    });
    _loop->Run();
    scheduler.cancel(guard);
    return !timed_out;
  }
  void stop() { _loop->Exit(); }

 private:
  std::unique_ptr<wxEventLoopBase> _loop;
};

class WxSchedulerTest : public ::testing::Test {
 protected:
  wxInitializer _wx;
};

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

TEST_F(WxSchedulerTest, FiresOnceInDelayOrderNeverEarly) {
  ASSERT_TRUE(_wx.IsOk());
  WxScheduler scheduler;
  WxLoop loop;
  std::vector<std::string> fired;
  std::vector<double> at_ms;
  const auto start = Clock::now();
  scheduler.call_after(120, [&] {
    fired.push_back("120");
    at_ms.push_back(ms_since(start));
    loop.stop();
  });
  scheduler.call_after(10, [&] {
    fired.push_back("10");
    at_ms.push_back(ms_since(start));
  });
  scheduler.call_after(60, [&] {
    fired.push_back("60");
    at_ms.push_back(ms_since(start));
  });
  EXPECT_EQ(scheduler.pending(), 3u);
  ASSERT_TRUE(loop.run(scheduler));
  EXPECT_EQ(fired, (std::vector<std::string>{"10", "60", "120"}));
  // Never before its delay (1 ms of slack for the two clocks' rounding).
  EXPECT_GE(at_ms[0], 9.0);
  EXPECT_GE(at_ms[1], 59.0);
  EXPECT_GE(at_ms[2], 119.0);
  EXPECT_EQ(scheduler.pending(), 0u);
}

// A long timer is armed a little early (the kernel lets long sleeps overrun) and waits out the
// rest: it must still never fire before its delay.
TEST_F(WxSchedulerTest, ALongTimerIsNeverEarly) {
  ASSERT_TRUE(_wx.IsOk());
  WxScheduler scheduler;
  WxLoop loop;
  double fired_at_ms = -1.0;
  const auto start = Clock::now();
  scheduler.call_after(1500, [&] {
    fired_at_ms = ms_since(start);
    loop.stop();
  });
  ASSERT_TRUE(loop.run(scheduler));
  EXPECT_GE(fired_at_ms, 1499.5);
  EXPECT_EQ(scheduler.pending(), 0u);
}

TEST_F(WxSchedulerTest, CancelledTimersNeverFireAndUnknownIdsAreIgnored) {
  ASSERT_TRUE(_wx.IsOk());
  WxScheduler scheduler;
  WxLoop loop;
  int cancelled_runs = 0;
  TimerId doomed = scheduler.call_after(20, [&] { ++cancelled_runs; });
  // Far enough behind the callback that cancels it that a loop started late on a busy machine
  // never finds both due at once (then either may run first).
  TimerId also_doomed = scheduler.call_after(500, [&] { ++cancelled_runs; });
  // A callback may cancel another pending timer.
  scheduler.call_after(5, [&] { scheduler.cancel(also_doomed); });
  scheduler.cancel(doomed);
  scheduler.cancel(doomed);     // twice
  scheduler.cancel(0);          // never valid
  scheduler.cancel(987654321);  // never armed
  scheduler.call_after(600, [&] { loop.stop(); });
  ASSERT_TRUE(loop.run(scheduler));
  EXPECT_EQ(cancelled_runs, 0);
}

TEST_F(WxSchedulerTest, ACallbackMayArmTheNextTimerOfAChain) {
  ASSERT_TRUE(_wx.IsOk());
  WxScheduler scheduler;
  WxLoop loop;
  int ticks = 0;
  TimerId last = 0;
  std::function<void()> tick = [&] {
    ++ticks;
    // The firing timer is already forgotten: cancelling it from its own callback is harmless.
    scheduler.cancel(last);
    if (ticks == 5) {
      loop.stop();
      return;
    }
    last = scheduler.call_after(ticks % 2 == 0 ? 0 : 15, tick);
  };
  last = scheduler.call_after(15, tick);
  ASSERT_TRUE(loop.run(scheduler));
  EXPECT_EQ(ticks, 5);
  EXPECT_EQ(scheduler.pending(), 0u);
}

TEST_F(WxSchedulerTest, DestroyingTheSchedulerStopsEveryPendingTimer) {
  ASSERT_TRUE(_wx.IsOk());
  WxScheduler outer;
  WxLoop loop;
  int runs = 0;
  {
    WxScheduler inner;
    inner.call_after(10, [&] { ++runs; });
    inner.call_after(40, [&] { ++runs; });
  }
  outer.call_after(200, [&] { loop.stop(); });
  ASSERT_TRUE(loop.run(outer));
  EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace brivelo

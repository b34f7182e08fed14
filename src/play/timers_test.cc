// The flow's timers: plain timers run whatever the phase; a phase timer ends with its phases,
// holds one timer at most, may be armed again from its own callback, and nothing outlives the
// owner that armed it.
#include "play/timers.h"

#include <gtest/gtest.h>

#include <vector>

#include "play/testing/fakes.h"

namespace brivelo {
namespace {

using testing::SimTime;

TEST(PhaseTimer, IsCancelledWhenTheFlowLeavesItsPhasesAndKeptWithinThem) {
  struct Case {
    Phase next;
    bool fires;
  } const cases[] = {
      {Phase::charging, true},  // still one of its phases
      {Phase::timing, true},
      {Phase::idle, false},
      {Phase::menu, false},
  };
  for (const Case& c : cases) {
    SimTime time;
    Timers timers(time);
    PhaseTimer timer(timers, {Phase::charging, Phase::timing});
    int fired = 0;
    timer.arm(100, [&] { ++fired; });
    timers.phase_changed(c.next);
    EXPECT_EQ(timer.pending(), c.fires) << phase_id(c.next);
    time.advance(100);
    EXPECT_EQ(fired, c.fires ? 1 : 0) << phase_id(c.next);
    EXPECT_EQ(timers.pending(), 0u) << phase_id(c.next);
    EXPECT_EQ(time.pending(), 0u) << phase_id(c.next);
  }
}

TEST(PhaseTimer, ArmingAgainReplacesThePendingTimer) {
  SimTime time;
  Timers timers(time);
  PhaseTimer timer(timers, {Phase::idle});
  std::vector<int> fired;
  timer.arm(100, [&] { fired.push_back(1); });
  timer.arm(300, [&] { fired.push_back(2); });
  EXPECT_EQ(time.pending(), 1u);
  time.advance(1000);
  EXPECT_EQ(fired, std::vector<int>{2});
}

TEST(PhaseTimer, ATickArmsItsSuccessorFromItsOwnCallback) {
  SimTime time;
  Timers timers(time);
  PhaseTimer timer(timers, {Phase::idle});
  int ticks = 0;
  std::function<void()> tick = [&] {
    ++ticks;
    timer.arm(100, tick);
  };
  timer.arm(100, tick);
  time.advance(350);
  EXPECT_EQ(ticks, 3);
  EXPECT_TRUE(timer.pending());
  EXPECT_EQ(timers.pending(), 1u);
  timers.phase_changed(Phase::charging);
  time.advance(1000);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(time.pending(), 0u);
}

TEST(Timers, APlainTimerRunsInAnyPhaseAndNothingOutlivesItsOwners) {
  SimTime time;
  int fired = 0;
  {
    Timers timers(time);
    timers.after(50, [&] { ++fired; });
    timers.phase_changed(Phase::menu);
    time.advance(50);
    EXPECT_EQ(fired, 1);
    timers.after(100, [&] { ++fired; });
    {
      PhaseTimer timer(timers, {Phase::menu});
      timer.arm(100, [&] { ++fired; });
      EXPECT_EQ(time.pending(), 2u);
    }
    EXPECT_EQ(time.pending(), 1u);  // the phase timer went with its owner
    EXPECT_EQ(timers.pending(), 1u);
  }
  EXPECT_EQ(time.pending(), 0u);  // and the plain one with the timers
  time.advance(1000);
  EXPECT_EQ(fired, 1);
}

}  // namespace
}  // namespace brivelo

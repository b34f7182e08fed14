// The stall decision on a simulated clock: a device that plays, however unevenly, is never
// taken for lost; one whose frame count stands still for STALL_AFTER is.
#include "audio_engine/output_watch.h"

#include <gtest/gtest.h>

#include <vector>

namespace brivelo {
namespace {

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;
constexpr Ms STALL = OutputStallWatch::STALL_AFTER;

struct Look {
  Ms at;                 // since the watch began
  std::uint64_t frames;  // the mixer's count then
  bool stalled;          // what the watch must answer
};

struct Case {
  const char* name;
  std::vector<Look> looks;
};

class OutputStallWatchTest : public ::testing::TestWithParam<Case> {};

TEST_P(OutputStallWatchTest, AnswersEachLook) {
  const OutputStallWatch::TimePoint t0{std::chrono::hours(5)};
  OutputStallWatch watch;
  for (const Look& look : GetParam().looks) {
    EXPECT_EQ(watch.stalled(look.frames, t0 + look.at), look.stalled)
        << "at " << look.at.count() << " ms, " << look.frames << " frames";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputStallWatchTest,
    ::testing::Values(
        // Checked every 400 ms while the device plays in real time.
        Case{"SteadyDevice",
             {{0ms, 0, false}, {400ms, 17640, false}, {800ms, 35280, false},
              {1200ms, 52920, false}, {5000ms, 220500, false}}},
        // The count stops at 17640: lost once it has stood still for STALL_AFTER, counted from
        // the first look that saw it, and it stays lost.
        Case{"StopsTakingFrames",
             {{0ms, 0, false}, {400ms, 17640, false}, {800ms, 17640, false},
              {400ms + STALL - 1ms, 17640, false}, {400ms + STALL, 17640, true},
              {5000ms, 17640, true}}},
        // A server that takes frames in big bursts (a 186 ms quantum, a slow machine): still
        // within STALL_AFTER between moves.
        Case{"BurstyDevice",
             {{0ms, 0, false}, {400ms, 0, false}, {STALL - 1ms, 0, false}, {STALL, 8192, false},
              {2 * STALL - 1ms, 8192, false}, {2 * STALL, 16384, false}}},
        // The checks themselves came late (the UI thread was busy): the count moved meanwhile,
        // so the long gap between looks is no stall.
        Case{"LateCheckAfterProgress",
             {{0ms, 0, false}, {10 * STALL, 441000, false}, {10 * STALL + 400ms, 458640, false}}},
        // A device opened again counts from zero: a smaller count is progress too.
        Case{"CountStartsAgain",
             {{0ms, 90000, false}, {400ms, 512, false}, {400ms + STALL - 1ms, 512, false}}},
        // A clock that goes backwards (a caller's own time line) is never a stall.
        Case{"ClockGoesBackwards",
             {{5000ms, 100, false}, {0ms, 100, false}, {STALL - 1ms, 100, false}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A device opened again is watched afresh: the time it stood still before does not carry over.
TEST(OutputStallWatch, RestartForgetsTheOldStill) {
  constexpr Ms SETTLE = OutputStallWatch::SETTLE_AFTER_OPEN;
  const OutputStallWatch::TimePoint t0{std::chrono::hours(5)};
  OutputStallWatch watch;
  EXPECT_FALSE(watch.stalled(1000, t0));
  EXPECT_TRUE(watch.stalled(1000, t0 + STALL));
  watch.restart();
  const auto opened = t0 + STALL + 1ms;
  EXPECT_FALSE(watch.stalled(1000, opened));
  EXPECT_FALSE(watch.stalled(1000, opened + SETTLE - 1ms));
  EXPECT_TRUE(watch.stalled(1000, opened + SETTLE));
}

// A device just opened on a server that has just come back may take its first buffers and then
// play nothing for about 2 s: no stall is reported until SETTLE_AFTER_OPEN has passed, and from
// then on STALL_AFTER holds again.
TEST(OutputStallWatch, ADeviceJustOpenedIsGivenTimeToSettle) {
  constexpr Ms SETTLE = OutputStallWatch::SETTLE_AFTER_OPEN;
  static_assert(SETTLE > 2 * STALL);
  const OutputStallWatch::TimePoint t0{std::chrono::hours(5)};
  OutputStallWatch watch;
  watch.restart();
  EXPECT_FALSE(watch.stalled(0, t0));
  EXPECT_FALSE(watch.stalled(4096, t0 + 100ms));  // the first buffers, taken at once
  EXPECT_FALSE(watch.stalled(4096, t0 + 100ms + 2 * STALL));  // the server not playing yet
  EXPECT_FALSE(watch.stalled(8192, t0 + 2100ms + 2 * STALL));  // now it plays
  EXPECT_FALSE(watch.stalled(8192, t0 + SETTLE + 1ms));  // still within STALL_AFTER of moving
  EXPECT_TRUE(watch.stalled(8192, t0 + 2100ms + 3 * STALL));  // settled, and still too long
}

}  // namespace
}  // namespace brivelo

#include "shell/key_time.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace brivelo {
namespace {

// The server's clock runs 1000.25 s behind the game's; keys are stamped by the server.
constexpr double GAP_S = 1000.25;
std::uint32_t stamp(double server_s) { return static_cast<std::uint32_t>(server_s * 1000.0 + 0.5); }

TEST(KeyTime, AKeyHandledLateCountsWhenItWentDown) {
  KeyTimeMapper keys;
  // Handled 0.4 ms after their events, then one the busy UI thread took 80 ms to reach.
  for (double server_s : {5.0, 5.3, 6.1}) {
    const auto at = keys.event_time(stamp(server_s), server_s + GAP_S + 0.0004);
    ASSERT_TRUE(at.has_value());
    EXPECT_NEAR(*at, server_s + GAP_S, 0.0005);
  }
  const auto late = keys.event_time(stamp(7.0), 7.0 + GAP_S + 0.080);
  ASSERT_TRUE(late.has_value());
  EXPECT_NEAR(*late, 7.0 + GAP_S, 0.0005);
}

TEST(KeyTime, TheFirstKeyIsTakenAsHandledAndTheTieSharpensWithQuickerOnes) {
  KeyTimeMapper keys;
  // The first event came 50 ms late: nothing is known yet, so it counts as handled.
  EXPECT_DOUBLE_EQ(*keys.event_time(stamp(5.0), 5.05 + GAP_S), 5.05 + GAP_S);
  // A later key handled at once shows the true gap; from then on late keys are put right.
  EXPECT_NEAR(*keys.event_time(stamp(6.0), 6.0001 + GAP_S), 6.0 + GAP_S, 0.0002);
  EXPECT_NEAR(*keys.event_time(stamp(7.0), 7.06 + GAP_S), 7.0 + GAP_S, 0.0002);
}

TEST(KeyTime, NoTimeStampGivesNothing) {
  KeyTimeMapper keys;
  EXPECT_FALSE(keys.event_time(0, 12.0).has_value());
  EXPECT_TRUE(keys.event_time(stamp(3.0), 12.0).has_value());
  EXPECT_FALSE(keys.event_time(0, 12.5).has_value());
}

TEST(KeyTime, TheServersMillisecondsWrapAround) {
  KeyTimeMapper keys;
  const std::uint32_t before_wrap = 0xFFFFFF00u;  // 256 ms before the count wraps
  ASSERT_TRUE(keys.event_time(before_wrap, 100.0).has_value());
  const auto after = keys.event_time(0x00000100u, 100.512);  // 512 ms later, past the wrap
  ASSERT_TRUE(after.has_value());
  EXPECT_NEAR(*after, 100.512, 1e-9);
}

TEST(KeyTime, ClocksThatStopAgreeingAreTiedAgain) {
  KeyTimeMapper keys;
  ASSERT_TRUE(keys.event_time(stamp(50.0), 50.0 + GAP_S).has_value());
  // A new X server starts its clock near zero: its first key is taken as handled...
  EXPECT_FALSE(keys.event_time(stamp(0.2), 60.0 + GAP_S).has_value());
  // ...and the next ones are tied to the new clock.
  const auto next = keys.event_time(stamp(0.7), 60.5 + GAP_S + 0.030);
  ASSERT_TRUE(next.has_value());
  EXPECT_NEAR(*next, 60.5 + GAP_S, 1e-6);
  // A UI thread stalled for over a second is the same sign: its key counts as handled.
  EXPECT_FALSE(keys.event_time(stamp(1.0), 60.8 + GAP_S + 1.5).has_value());
}

TEST(KeyTime, NeverLaterThanHandled) {
  KeyTimeMapper keys;
  double handled = 10.0;
  for (int i = 0; i < 200; ++i) {
    handled += 0.05 + (i % 7) * 0.013;
    const double delivery = (i * 37 % 11) * 0.004;
    const auto at = keys.event_time(stamp(handled - delivery - GAP_S), handled);
    ASSERT_TRUE(at.has_value());
    EXPECT_LE(*at, handled + 1e-12) << i;
  }
}

}  // namespace
}  // namespace brivelo

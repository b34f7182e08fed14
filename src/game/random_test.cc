/*
 * Checks that the seeded generator repeats and stays in [0, 1), and that the FixedDraws test
 * helper hands out its queue in order.
 */
#include "game/random.h"

#include <gtest/gtest.h>

#include "game/testing/fixed_draws.h"

namespace brivelo {
namespace {

TEST(StdUniformSource, SeededSequenceRepeatsAndStaysInRange) {
  StdUniformSource a(42), b(42), c(43);
  bool differs = false;
  // Starting at the opposite ends lets the first draw replace both.
  double low = 1.0, high = 0.0;
  for (int i = 0; i < 10000; ++i) {
    double x = a.next();
    EXPECT_EQ(x, b.next());
    differs = differs || x != c.next();
    ASSERT_GE(x, 0.0);
    ASSERT_LT(x, 1.0);
    low = std::min(low, x);
    high = std::max(high, x);
  }
  EXPECT_TRUE(differs);
  EXPECT_LT(low, 0.001);
  EXPECT_GT(high, 0.999);
}

// Four pairs of 53-bit draws agreeing by chance is practically impossible.
TEST(StdUniformSource, EntropySeededSourcesDiffer) {
  StdUniformSource a, b;
  bool differs = false;
  for (int i = 0; i < 4; ++i) differs = differs || a.next() != b.next();
  EXPECT_TRUE(differs);
}

TEST(FixedDraws, QueuedDrawsThenFallback) {
  testing::FixedDraws draws{0.1, 0.2};
  EXPECT_EQ(draws.pending(), 2u);
  EXPECT_EQ(draws.next(), 0.1);
  draws.push({0.7});
  EXPECT_EQ(draws.next(), 0.2);
  EXPECT_EQ(draws.next(), 0.7);
  // An empty queue yields the fallback, which still counts as taken.
  EXPECT_EQ(draws.next(), 0.5);
  EXPECT_EQ(draws.taken(), 4u);
  EXPECT_EQ(draws.pending(), 0u);
  testing::FixedDraws zeros({}, 0.0);
  EXPECT_EQ(zeros.next(), 0.0);
}

}  // namespace
}  // namespace brivelo

// The player's voice settings on espeak-ng's own scales.
#include <gtest/gtest.h>

#include "speech/espeak_output.h"

namespace brivelo {
namespace {

// Levels below zero scale between 80 and 175 words per minute, those above between 175 and 450,
// with the offset cut toward zero: -50 gives 175 - 47 = 128, 50 gives 175 + 137 = 312. Levels past
// ±100 must give the end values.
TEST(EspeakVoiceTest, LevelsMapOntoWordsPerMinuteAndAmplitude) {
  struct Case {
    int level, words_per_minute, amplitude;
  };
  const Case cases[] = {
      {-1000, 80, 10}, {-100, 80, 10}, {-50, 128, 55}, {-10, 166, 91}, {0, 175, 100},
      {10, 202, 110},  {50, 312, 150}, {100, 450, 200}, {1000, 450, 200},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(espeak_words_per_minute(c.level), c.words_per_minute) << c.level;
    EXPECT_EQ(espeak_amplitude(c.level), c.amplitude) << c.level;
  }
}

TEST(EspeakVoiceTest, EachStepUpIsFasterAndLouder) {
  // Stops at 80, since level + 20 must not pass 100, where both scales go flat.
  for (int level = -100; level < 100; level += 20) {
    EXPECT_LT(espeak_words_per_minute(level), espeak_words_per_minute(level + 20)) << level;
    EXPECT_LT(espeak_amplitude(level), espeak_amplitude(level + 20)) << level;
  }
}

}  // namespace
}  // namespace brivelo

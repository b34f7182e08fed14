// The message history on its own: what it keeps, and where a review goes.
#include "play/message_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "play/testing/fakes.h"

namespace brivelo::testing {
namespace {

// The members are built in this order because each needs the one before: the fake speech takes the
// clock, and the history takes the fake speech as its output.
class MessageHistoryTest : public ::testing::Test {
 protected:
  SimTime time;
  FakeSpeech out{time};
  MessageHistory history{out};

  // Copies the deque into a vector, so a test can compare the whole content with a literal list.
  std::vector<std::string> kept() const { return {history.messages().begin(), history.messages().end()}; }
};

// How a message read back from the history sounds: never like the live one.
std::string again(const std::string& text) { return std::string(REVIEW_PREFIX) + text; }

// Both interrupt values are sent, to show that the flag is handed on unchanged, and both voice
// settings must reach the output as well.
TEST_F(MessageHistoryTest, PassesEveryMessageOnWithItsFlagAndKeepsIt) {
  history.speak("uno", true);
  history.speak("dos", false);
  ASSERT_EQ(out.said.size(), 2u);
  EXPECT_EQ(out.said[0].text, "uno");
  EXPECT_TRUE(out.said[0].interrupt);
  EXPECT_EQ(out.said[1].text, "dos");
  EXPECT_FALSE(out.said[1].interrupt);
  EXPECT_EQ(kept(), (std::vector<std::string>{"uno", "dos"}));
  EXPECT_EQ(history.position(), 1u);

  history.set_voice_rate(40);
  history.set_voice_volume(-20);
  EXPECT_EQ(out.rates, (std::vector<FakeSpeech::Setting>{{40, 2}}));
  EXPECT_EQ(out.volumes, (std::vector<FakeSpeech::Setting>{{-20, 2}}));
}

// Only a repeat of the newest kept message is dropped: a, b, a stays three messages. An empty text
// does not separate two equal ones, so "", a, "", a leaves a single a.
TEST_F(MessageHistoryTest, ARepeatInARowIsKeptOnceAndAnEmptyTextNever) {
  struct Case {
    std::vector<std::string> sent;
    std::vector<std::string> kept;
  } cases[] = {
      {{"a", "a"}, {"a"}},
      {{"a", "b", "a"}, {"a", "b", "a"}},
      {{"a", "a", "b", "b", "b", "a"}, {"a", "b", "a"}},
      {{"", "a", "", "a"}, {"a"}},
      {{""}, {}},
  };
  for (const Case& c : cases) {
    // Each case gets its own history, since a message left from the case before would change what
    // counts as a repeat.
    SimTime t;
    FakeSpeech speech{t};
    MessageHistory h{speech};
    for (const std::string& text : c.sent) h.speak(text, true);
    EXPECT_EQ(std::vector<std::string>(h.messages().begin(), h.messages().end()), c.kept);
    EXPECT_EQ(speech.said.size(), c.sent.size());  // every one still reaches the voice
  }
}

TEST_F(MessageHistoryTest, KeepsTheLastHundred) {
  // Messages 0 to 104 make 105, five over the limit of 100, so 0 to 4 are dropped and 5 becomes
  // the oldest.
  for (int i = 0; i < 105; ++i) history.speak("mensaje " + std::to_string(i), true);
  ASSERT_EQ(history.messages().size(), MESSAGE_HISTORY_SIZE);
  EXPECT_EQ(history.messages().front(), "mensaje 5");
  EXPECT_EQ(history.messages().back(), "mensaje 104");
  out.clear();
  history.oldest();
  EXPECT_EQ(out.last(), again("mensaje 5"));
  history.older();
  EXPECT_EQ(out.last(), "Principio del historial.");
  history.newest();
  EXPECT_EQ(out.last(), again("mensaje 104"));
}

// The steps run in order on one history, each starting where the last one left the position. Three
// messages put it at 2, so the first older() reads "dos" at 1, not "tres". A move past an end
// repeats the notice and leaves the position alone.
TEST_F(MessageHistoryTest, ReviewMovesStopsAtBothEndsAndIsNeverKept) {
  for (const char* text : {"uno", "dos", "tres"}) history.speak(text, false);
  out.clear();
  struct Step {
    void (MessageHistory::*move)();
    std::string heard;
    std::size_t position;
  } steps[] = {
      {&MessageHistory::older, again("dos"), 1},
      {&MessageHistory::older, again("uno"), 0},
      {&MessageHistory::older, "Principio del historial.", 0},
      {&MessageHistory::older, "Principio del historial.", 0},
      {&MessageHistory::newer, again("dos"), 1},
      {&MessageHistory::newer, again("tres"), 2},
      {&MessageHistory::newer, "Fin del historial.", 2},
      {&MessageHistory::oldest, again("uno"), 0},
      {&MessageHistory::newer, again("dos"), 1},
      {&MessageHistory::newest, again("tres"), 2},
      {&MessageHistory::newest, again("tres"), 2},
      {&MessageHistory::oldest, again("uno"), 0},
      {&MessageHistory::oldest, again("uno"), 0},
  };
  for (const Step& step : steps) {
    (history.*step.move)();
    EXPECT_EQ(out.last(), step.heard);
    // The messages were first spoken without interruption; reading them back interrupts all the
    // same.
    EXPECT_TRUE(out.said.back().interrupt);
    EXPECT_EQ(history.position(), step.position) << step.heard;
  }
  // Neither the messages read back nor the notices at the ends were added.
  EXPECT_EQ(kept(), (std::vector<std::string>{"uno", "dos", "tres"}));
}

TEST_F(MessageHistoryTest, ANewMessageSendsTheReviewBackToTheNewest) {
  for (const char* text : {"uno", "dos", "tres"}) history.speak(text, false);
  history.oldest();
  // The fourth message moves the position from 0 to 3, so older() reads index 2, "tres"; had it
  // stayed at 0, the start notice would be heard.
  history.speak("cuatro", true);
  history.older();
  EXPECT_EQ(out.last(), again("tres"));
  // A repeat of the newest is a new message too: the review starts again from it.
  history.oldest();
  // The repeat is not kept, so there are still four messages and the newest is index 3.
  history.speak("cuatro", true);
  EXPECT_EQ(history.position(), 3u);
  history.newer();
  EXPECT_EQ(out.last(), "Fin del historial.");
}

// With nothing kept, the moves towards the past give the start notice and those towards the
// present the end notice, and the notices themselves leave the history empty.
TEST_F(MessageHistoryTest, AnEmptyHistorySaysWhichEndItIsAt) {
  history.older();
  EXPECT_EQ(out.last(), "Principio del historial.");
  history.oldest();
  EXPECT_EQ(out.last(), "Principio del historial.");
  history.newer();
  EXPECT_EQ(out.last(), "Fin del historial.");
  history.newest();
  EXPECT_EQ(out.last(), "Fin del historial.");
  EXPECT_TRUE(history.messages().empty());
}

}  // namespace
}  // namespace brivelo::testing

// The sound school: its lessons, its two timers and its keys.
#include <gtest/gtest.h>

#include <string>

#include "play/play_flow.h"
#include "play/testing/fakes.h"

namespace brivelo {
namespace {

using testing::AudioCall;
using testing::FlowHarness;

// Drives the sound school through a fake shell whose clock moves only on request, then compares
// recorded speech, audio calls and labels with exact texts and times. Two delays shape the tests:
// 400 ms from entering to the first lesson, and 1200 ms from presenting a lesson to its sound. The
// tests start from the menu, and those about keys during lessons first let the 400 ms pass.
// Leaving drops a first lesson that is still waiting, while a sound already scheduled by a
// presented lesson still plays.
const std::string SCHOOL_INTRO =
    "Aprender los sonidos del juego. Usa flecha arriba y flecha abajo para moverte entre los "
    "sonidos, Enter o espacio para repetir el que estás escuchando, y Escape para volver al "
    "menú principal.";
const std::string LESSON_1 =
    "1 de 13. Golpe con Driver: el palo más largo y potente, se usa desde el tee de salida.";
const std::string LESSON_2 =
    "2 de 13. Golpe con Madera 3: algo menos potente que el Driver, se puede usar desde el tee "
    "o la calle.";
const std::string LESSON_13 = "13 de 13. Aplausos del público cuando completas un hoyo.";

// Boots, opens the school from the menu, and clears what was recorded so far.
void enter_school(FlowHarness& h) {
  h.boot_ready();
  // Three steps down from the first row reach the school's row. The records are cleared before
  // Return rather than after it, so the introduction is said[0] and the stop of the menu's music
  // is still counted.
  for (int i = 0; i < 3; ++i) h.press(KEY_DOWN);
  h.speech.clear();
  h.audio.clear();
  h.press(KEY_RETURN);
}

std::vector<AudioCall> lesson_sounds(const FlowHarness& h) { return h.audio.of_kind("one_shot"); }

TEST(SoundSchool, IntroThenTheFirstLessonAt400msThenItsSoundAt1600ms) {
  FlowHarness h;
  enter_school(h);
  // Times are measured from the entry: 400 ms to the lesson plus 1200 ms to its sound gives the
  // 1.6 s checked at the end.
  double t0 = h.time.now();
  EXPECT_EQ(h.flow().phase(), Phase::soundschool);
  EXPECT_EQ(h.view.label("phase"), "Aprendiendo los sonidos");
  ASSERT_EQ(h.speech.said.size(), 1u);
  EXPECT_EQ(h.speech.said[0].text, SCHOOL_INTRO);
  EXPECT_TRUE(h.speech.said[0].interrupt);
  EXPECT_EQ(h.audio.count("stop_menu_music"), 1u);
  // Until the first lesson, the label still shows the menu.
  EXPECT_NE(h.view.menu_label.find("\n> Aprender los sonidos del juego\n"), std::string::npos);

  // Stopping at 399 ms and then adding 1 pins the delay exactly; a lesson presented even one
  // millisecond early fails the first check.
  h.time.advance(399);
  EXPECT_EQ(h.speech.said.size(), 1u);
  h.time.advance(1);
  ASSERT_EQ(h.speech.said.size(), 2u);
  EXPECT_EQ(h.speech.said[1].text, LESSON_1);
  EXPECT_FALSE(h.speech.said[1].interrupt);  // heard after the whole introduction
  EXPECT_EQ(h.view.menu_label,
            "Aprender los sonidos (1/13)\nGolpe con Driver: el palo más largo y potente, se usa "
            "desde el tee de salida.");

  // The second delay counts from the lesson's presentation, not from the entry: 400 + 1199 = 1599
  // ms is still silent.
  h.time.advance(1199);
  EXPECT_TRUE(lesson_sounds(h).empty());
  h.time.advance(1);
  auto sounds = lesson_sounds(h);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].name, "swing_driver");
  EXPECT_DOUBLE_EQ(sounds[0].pan, 0.0);
  EXPECT_DOUBLE_EQ(sounds[0].gain, 1.0);
  EXPECT_DOUBLE_EQ(sounds[0].rate, 1.0);
  EXPECT_NEAR(sounds[0].time - t0, 1.6, 1e-9);
}

TEST(SoundSchool, EveryLessonInOrderWithItsSoundAndRate) {
  // Row i belongs to lesson i + 1. The four bounces share one sound and differ only in rate: 1.15,
  // 1.0, 0.85 and 0.65 are the rates landing_rate gives for green, fairway, rough and bunker, so a
  // change in that table should be matched here.
  const std::pair<const char*, double> expected[13] = {
      {"swing_driver", 1.0}, {"swing_wood3", 1.0},  {"swing_iron", 1.0},
      {"swing_short_iron", 1.0}, {"swing_chip", 1.0}, {"swing_putt", 1.0},
      {"ball_flight", 1.0},  {"ball_bounce", 1.15}, {"ball_bounce", 1.0},
      {"ball_bounce", 0.85}, {"ball_bounce", 0.65}, {"water_splash", 1.0},
      {"applause", 1.0}};
  FlowHarness h;
  enter_school(h);
  h.time.advance(1600);  // lesson 1 and its sound
  for (int i = 1; i < 13; ++i) {
    h.press(KEY_DOWN);
    EXPECT_TRUE(h.speech.last().starts_with(std::to_string(i + 1) + " de 13. ")) << i;
    // Waiting the full 1200 ms lets this lesson's sound play before the next press, so the
    // recorded sounds line up one to one with the lessons.
    h.time.advance(1200);
  }
  auto sounds = lesson_sounds(h);
  ASSERT_EQ(sounds.size(), 13u);
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(sounds[i].name, expected[i].first) << i;
    EXPECT_DOUBLE_EQ(sounds[i].rate, expected[i].second) << i;
  }
  EXPECT_EQ(h.view.menu_label,
            "Aprender los sonidos (13/13)\nAplausos del público cuando completas un hoyo.");
}

TEST(SoundSchool, UpFromTheFirstWrapsToTheLastAndDownFromTheLastToTheFirst) {
  FlowHarness h;
  enter_school(h);
  h.time.advance(400);
  h.press(KEY_UP);
  EXPECT_EQ(h.speech.last(), LESSON_13);
  EXPECT_EQ(h.flow().lesson_index(), 12);
  // Lesson 1's sound and lesson 13's are due at the same instant, since Up was pressed at the
  // moment lesson 1 was presented. back() therefore relies on timers due together running in the
  // order they were set.
  h.time.advance(1200);
  EXPECT_EQ(lesson_sounds(h).back().name, "applause");
  h.press(KEY_DOWN);
  EXPECT_EQ(h.speech.last(), LESSON_1);
  EXPECT_EQ(h.flow().lesson_index(), 0);
}

TEST(SoundSchool, EnterSpaceAndKeypadEnterReplayTheLesson) {
  FlowHarness h;
  enter_school(h);
  h.time.advance(400);
  h.press(KEY_DOWN);
  // Clears the words of lesson 1 and of the move, leaving just the replays to compare. Timers are
  // not affected, so both earlier sounds are still to come.
  h.speech.clear();
  for (int key : {KEY_RETURN, KEY_SPACE, KEY_NUMPAD_ENTER}) h.press(key);
  EXPECT_EQ(h.speech.texts(), (std::vector<std::string>{LESSON_2, LESSON_2, LESSON_2}));
  h.time.advance(1200);
  // Lesson 1's sound (due now too), the move's and the three replays'.
  EXPECT_EQ(lesson_sounds(h).size(), 5u);
}

TEST(SoundSchool, AMoveWithinTheFirst400msIsOverriddenByTheFirstLesson) {
  FlowHarness h;
  enter_school(h);
  double t0 = h.time.now();
  h.time.advance(100);
  h.press(KEY_DOWN);
  EXPECT_EQ(h.speech.last(), LESSON_2);
  // 100 + 300 reaches the 400 ms mark, where the entry's own timer presents lesson 1 and sets the
  // index back to 0, even though the player has already moved.
  h.time.advance(300);
  EXPECT_EQ(h.speech.last(), LESSON_1);
  EXPECT_EQ(h.flow().lesson_index(), 0);
  h.time.advance(2000);
  // Both presentations keep their sound: lesson 2 from the press at 100 ms (100 + 1200 = 1300) and
  // lesson 1 from the timer at 400 ms (400 + 1200 = 1600).
  auto sounds = lesson_sounds(h);
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_EQ(sounds[0].name, "swing_wood3");
  EXPECT_NEAR(sounds[0].time - t0, 1.3, 1e-9);
  EXPECT_EQ(sounds[1].name, "swing_driver");
  EXPECT_NEAR(sounds[1].time - t0, 1.6, 1e-9);
}

TEST(SoundSchool, ThreeQuickMovesGiveThreeSoundsEachAfterItsOwnPress) {
  FlowHarness h;
  enter_school(h);
  h.time.advance(400);
  double t0 = h.time.now();
  // Presses fall 0, 50 and 100 ms after t0, well inside 1200 ms, so a move that cancelled or
  // restarted the pending sound would leave fewer than four.
  for (int i = 0; i < 3; ++i) {
    h.press(KEY_DOWN);
    h.time.advance(50);
  }
  h.time.advance(2000);
  auto sounds = lesson_sounds(h);
  ASSERT_EQ(sounds.size(), 4u);  // lesson 1's, then the three moves'
  EXPECT_EQ(sounds[1].name, "swing_wood3");
  EXPECT_EQ(sounds[2].name, "swing_iron");
  EXPECT_EQ(sounds[3].name, "swing_short_iron");
  EXPECT_NEAR(sounds[3].time - t0, 0.1 + 1.2, 1e-9);
}

TEST(SoundSchool, EscapeWithin1200msStillPlaysTheLessonsSoundOverTheMenu) {
  FlowHarness h;
  enter_school(h);
  h.time.advance(400);
  // Leaves 500 ms after lesson 1 was presented, with its sound still pending; the 700 ms advanced
  // later complete the 1200.
  h.time.advance(500);
  h.press(KEY_ESCAPE);
  EXPECT_EQ(h.flow().phase(), Phase::menu);
  EXPECT_EQ(h.speech.last(),
            "Menú principal. Usa flecha arriba y flecha abajo para moverte, y Enter o espacio "
            "para elegir. Jugar una ronda nueva");
  EXPECT_TRUE(h.audio.menu_music_playing());
  EXPECT_TRUE(h.view.menu_label.starts_with("> Jugar una ronda nueva"));
  h.time.advance(700);
  auto sounds = lesson_sounds(h);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].name, "swing_driver");
}

TEST(SoundSchool, BackspaceWithin400msPresentsNoLessonAtAll) {
  FlowHarness h;
  enter_school(h);
  h.time.advance(200);
  h.press(KEY_BACK);
  // Runs far past 1600 ms, when an uncancelled first lesson would have been both spoken and heard.
  h.time.advance(5000);
  for (const std::string& text : h.speech.texts()) EXPECT_EQ(text.find(" de 13. "), std::string::npos);
  EXPECT_TRUE(lesson_sounds(h).empty());
  EXPECT_EQ(h.flow().phase(), Phase::menu);
}

TEST(SoundSchool, AMuteFromARoundSilencesTheMusicButNotTheLessons) {
  FlowHarness h;
  h.boot_ready();
  h.press(KEY_RETURN);  // a round
  // The mute is set in a round because M does nothing in the school. It has to outlast both the
  // return to the menu and the entry for the last check to hold.
  h.press(KEY_M);
  h.press(KEY_ESCAPE);  // the menu's music starts, silent
  EXPECT_TRUE(h.audio.of_kind("start_menu_music").back().muted);
  for (int i = 0; i < 3; ++i) h.press(KEY_DOWN);
  // Drops the sounds of the round and the menu, so heard() counts from the entry onwards.
  h.audio.clear();
  h.press(KEY_RETURN);
  h.time.advance(1600);
  EXPECT_EQ(h.speech.last(), LESSON_1);
  ASSERT_EQ(lesson_sounds(h).size(), 1u);  // the mute is the ambience's and the music's only
  EXPECT_EQ(h.audio.heard().size(), 1u);
  EXPECT_TRUE(h.audio.muted());
}

TEST(SoundSchool, HAndMAreNotSchoolKeys) {
  FlowHarness h;
  enter_school(h);
  // Lets the first lesson come and go before clearing; otherwise its words could be taken for a
  // key's answer.
  h.time.advance(400);
  h.speech.clear();
  for (int key : {KEY_H, KEY_M, KEY_I, KEY_C, KEY_LEFT, KEY_0}) h.press(key);
  EXPECT_TRUE(h.speech.said.empty());
  EXPECT_EQ(h.audio.count("toggle_mute"), 0u);
  EXPECT_EQ(h.flow().phase(), Phase::soundschool);
}

TEST(SoundSchool, AHeldKeyPresentsOneLesson) {
  FlowHarness h;
  enter_school(h);
  h.time.advance(400);
  // Four key-downs without a release count as one press, so the index goes from 0 to 1 and stays.
  // The release below is what allows the next press to move again.
  for (int i = 0; i < 4; ++i) h.hold(KEY_DOWN);
  EXPECT_EQ(h.flow().lesson_index(), 1);
  h.release(KEY_DOWN);
  h.press(KEY_DOWN);
  EXPECT_EQ(h.flow().lesson_index(), 2);
}

TEST(SoundSchool, ReenteringStartsAtTheFirstLesson) {
  FlowHarness h;
  enter_school(h);
  h.time.advance(400);
  h.press(KEY_DOWN);
  h.press(KEY_DOWN);
  h.press(KEY_ESCAPE);
  EXPECT_EQ(h.flow().lesson_index(), 2);  // kept after leaving
  for (int i = 0; i < 3; ++i) h.press(KEY_DOWN);
  h.press(KEY_RETURN);
  // Checked before the clock moves: entering resets the index at once, without waiting for the 400
  // ms timer.
  EXPECT_EQ(h.flow().lesson_index(), 0);
  h.time.advance(400);
  EXPECT_EQ(h.speech.last(), LESSON_1);
}

}  // namespace
}  // namespace brivelo

/*
 * Checks the mix policy as plain values, with no audio device: level rounding, which tones and
 * rates are accepted, and the LoopChange that LoopMixer calls return. The loop cases are written
 * as stories, lists of steps built by small helpers that pair a call with its expected change. One
 * test body runs a story's steps in order on one mixer, then compares running() with the loops
 * that should remain. The last tests query a mixer directly through wanted() and its accessors.
 */
#include "audio_engine/mixer_policy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "audio_engine/signal.h"

namespace brivelo {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

const LoopStart WIND_AT_START{"wind_ambience", WIND_CHANNEL, WIND_START_LEVEL};
const LoopStart BIRDS{"birds_ambience", BIRDS_CHANNEL, BIRDS_LEVEL};
const LoopStart RAIN{"rain_ambience", RAIN_CHANNEL, RAIN_LEVEL};
const LoopStart MUSIC{"menu_music", MENU_MUSIC_CHANNEL, MENU_MUSIC_LEVEL};
LoopStart silent(LoopStart loop) { return {loop.name, loop.channel, 0.0}; }
// Goes through wind_level itself, so an expectation built with it checks which speed was used, not
// the curve from speed to level.
LoopStart wind_at(double speed_kmh) { return {"wind_ambience", WIND_CHANNEL, wind_level(speed_kmh)}; }

// The channels and levels both editions have always played: a change here changes what every
// player hears.
TEST(MixerPolicy, LoopsHaveTheirFixedChannelsAndLevels) {
  EXPECT_EQ((std::vector<int>{WIND_CHANNEL, BIRDS_CHANNEL, MENU_MUSIC_CHANNEL, RAIN_CHANNEL}),
            (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(WIND_START_LEVEL, 0.18);
  EXPECT_EQ(BIRDS_LEVEL, 0.22);
  EXPECT_EQ(MENU_MUSIC_LEVEL, 0.25);
  EXPECT_EQ(RAIN_LEVEL, 0.2);
  // As panning volumes: 46, 56, 64 and 51 of 255.
  EXPECT_EQ(loop_volume_steps(WIND_START_LEVEL), 46);
  EXPECT_EQ(loop_volume_steps(BIRDS_LEVEL), 56);
  EXPECT_EQ(loop_volume_steps(MENU_MUSIC_LEVEL), 64);
  EXPECT_EQ(loop_volume_steps(RAIN_LEVEL), 51);
}

struct StepCase {
  double level;
  int loop_steps;    // of 255
  int master_steps;  // of 128
};

TEST(MixerPolicy, LevelsRoundToTheMixersSteps) {
  // The two scales can part near the ends: 0.002 is 0.51 of 255 and becomes 1, but 0.256 of 128
  // and becomes 0; 0.996 gives 253.98 and 127.488, so 254 and 127. The values outside 0..1 check
  // the clamp.
  const StepCase cases[] = {
      {0.0, 0, 0},     {1.0, 255, 128},   {0.5, 128, 64},   {0.9, 230, 115},
      {0.002, 1, 0},   {0.001, 0, 0},     {-0.5, 0, 0},     {7.0, 255, 128},
      {0.1, 26, 13},   {0.75, 191, 96},   {0.996, 254, 127},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(loop_volume_steps(c.level), c.loop_steps);
    // The gain is checked against the rounded step, not the level asked for: 0.9 must give
    // 230/255, about 0.902.
    EXPECT_DOUBLE_EQ(loop_gain(c.level), c.loop_steps / 255.0);
    EXPECT_EQ(master_volume_steps(c.level), c.master_steps);
    EXPECT_DOUBLE_EQ(master_gain(c.level), c.master_steps / 128.0);
  }
}

TEST(MixerPolicy, MasterLevelIsClampedAndANaNIsTheFullLevel) {
  EXPECT_EQ(master_level(0.4), 0.4);
  EXPECT_EQ(master_level(-1.0), 0.0);
  EXPECT_EQ(master_level(3.0), 1.0);
  EXPECT_EQ(master_level(INF), 1.0);
  EXPECT_EQ(master_level(NaN), 1.0);
}

TEST(MixerPolicy, OnlyTonesWithALengthAndAFinitePitchPlay) {
  struct Case {
    double freq;
    std::optional<double> freq_end;
    double duration;
    bool playable;
  };
  // The cases with a bad pitch keep a valid duration, and those with a bad duration a valid pitch,
  // so each refusal has a single cause.
  const Case cases[] = {
      {440.0, std::nullopt, 0.08, true}, {440.0, 880.0, 0.2, true},
      {440.0, std::nullopt, 0.0, false}, {440.0, std::nullopt, -1.0, false},
      {440.0, std::nullopt, NaN, false}, {NaN, std::nullopt, 0.08, false},
      {INF, std::nullopt, 0.08, false},  {440.0, NaN, 0.08, false},
      {440.0, -INF, 0.08, false},
  };
  for (const Case& c : cases) {
    ToneParams tone;
    tone.freq = c.freq;
    tone.freq_end = c.freq_end;
    tone.duration = c.duration;
    SCOPED_TRACE(testing::Message() << c.freq << " Hz for " << c.duration << " s");
    EXPECT_EQ(playable_tone(tone), c.playable);
  }
  EXPECT_TRUE(playable_rate(0.5));
  EXPECT_FALSE(playable_rate(0.0));
  EXPECT_FALSE(playable_rate(-1.0));
  EXPECT_FALSE(playable_rate(NaN));
}

// One call to the mixer and what it must change.
struct Step {
  std::string call;
  std::function<LoopChange(LoopMixer&)> run;
  LoopChange expected;
};
struct Story {
  std::string name;
  // Run in order on one mixer, so an expected change depends on the steps before it.
  std::vector<Step> steps;
  std::vector<LoopStart> running_after;  // what an output opened again would start
};

Step start_ambience(bool rain, LoopChange expected) {
  // rain is captured by value because the lambda runs after this function has returned.
  return {"start_ambience", [rain](LoopMixer& m) { return m.start_ambience(rain); }, expected};
}
Step stop_ambience(LoopChange expected) {
  return {"stop_ambience", [](LoopMixer& m) { return m.stop_ambience(); }, expected};
}
Step wind(double speed, LoopChange expected) {
  return {"set_wind_level", [speed](LoopMixer& m) { return m.set_wind_level(speed); }, expected};
}
Step music_on(LoopChange expected) {
  return {"start_menu_music", [](LoopMixer& m) { return m.start_menu_music(); }, expected};
}
Step music_off(LoopChange expected) {
  return {"stop_menu_music", [](LoopMixer& m) { return m.stop_menu_music(); }, expected};
}
Step mute(LoopChange expected) {
  return {"toggle_mute", [](LoopMixer& m) { return m.toggle_mute(); }, expected};
}
LoopChange level(int channel, double value) { return {.level = LoopChange::Level{channel, value}}; }
const LoopChange NOTHING{};
// Muting names all four channels whether or not they play, in the order of LOOP_CHANNELS, since
// vectors compare element by element.
const LoopChange ALL_STOPPED{.stop = {0, 1, 2, 3}};

TEST(MixerPolicy, FollowsEachStoryCallByCall) {
  // In the story muted in the menu no wind speed is ever set, so unmuting uses the initial speed
  // of 0 and expects wind_at(0.0), not WIND_START_LEVEL. Its stops are expected even while muted,
  // because loops started then still run, at level 0. In the rain story the second start lists no
  // rain, yet the stop includes RAIN_CHANNEL, as _rain_started outlives the dry start.
  const Story stories[] = {
      {"a rainy round",
       {start_ambience(true, {.start = {WIND_AT_START, BIRDS, RAIN}}),
        wind(10.0, level(WIND_CHANNEL, wind_level(10.0))),
        wind(30.0, level(WIND_CHANNEL, 0.5))},
       {wind_at(30.0), BIRDS, RAIN}},
      {"a dry round, back to the menu",
       {start_ambience(false, {.start = {WIND_AT_START, BIRDS}}),
        stop_ambience({.stop = {WIND_CHANNEL, BIRDS_CHANNEL}}),
        wind(12.0, NOTHING),  // no wind loop runs: only remembered
        music_on({.start = {MUSIC}})},
       {MUSIC}},
      {"the menu music stopped twice",
       {music_on({.start = {MUSIC}}), music_off({.stop = {MENU_MUSIC_CHANNEL}}), music_off(NOTHING),
        stop_ambience(NOTHING)},
       {}},
      {"muted in a round: the wind is remembered and comes back at the last hole's level",
       {start_ambience(true, {.start = {WIND_AT_START, BIRDS, RAIN}}), wind(5.0, level(0, wind_level(5.0))),
        mute(ALL_STOPPED), wind(20.0, NOTHING),
        mute({.start = {wind_at(20.0), BIRDS, RAIN}})},
       {wind_at(20.0), BIRDS, RAIN}},
      {"muted in the menu: loops started meanwhile run silently, and unmuting brings the ambience",
       {music_on({.start = {MUSIC}}), mute(ALL_STOPPED), music_off({.stop = {MENU_MUSIC_CHANNEL}}),
        music_on({.start = {silent(MUSIC)}}), start_ambience(false, {.start = {silent(WIND_AT_START), silent(BIRDS)}}),
        stop_ambience({.stop = {WIND_CHANNEL, BIRDS_CHANNEL}}),
        mute({.start = {wind_at(0.0), BIRDS, MUSIC}})},
       {wind_at(0.0), BIRDS, MUSIC}},
      {"rain, once started, stays until the ambience stops",
       {start_ambience(true, {.start = {WIND_AT_START, BIRDS, RAIN}}),
        start_ambience(false, {.start = {WIND_AT_START, BIRDS}}),
        stop_ambience({.stop = {WIND_CHANNEL, BIRDS_CHANNEL, RAIN_CHANNEL}})},
       {}},
      {"muted with nothing running, then unmuted",
       {mute(ALL_STOPPED), mute({.start = {wind_at(0.0), BIRDS}})},
       {wind_at(0.0), BIRDS}},
  };
  for (const Story& story : stories) {
    SCOPED_TRACE(story.name);
    // A new mixer for each story, so no mute, loop or wind speed carries over.
    LoopMixer mixer;
    for (std::size_t i = 0; i < story.steps.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "call " << i << ": " << story.steps[i].call);
      // Called once and kept, since a second call would change the mixer again; the three parts
      // are compared apart so that a failure shows which one differs.
      const LoopChange change = story.steps[i].run(mixer);
      EXPECT_EQ(change.stop, story.steps[i].expected.stop);
      EXPECT_EQ(change.start, story.steps[i].expected.start);
      EXPECT_EQ(change.level, story.steps[i].expected.level);
    }
    EXPECT_EQ(mixer.running(), story.running_after);
  }
}

TEST(MixerPolicy, ASoundThatArrivesLateStartsOnlyWhileItsLoopShouldRun) {
  LoopMixer mixer;
  EXPECT_FALSE(mixer.wanted("menu_music"));
  mixer.start_menu_music();
  EXPECT_EQ(mixer.wanted("menu_music"), MUSIC);
  EXPECT_FALSE(mixer.wanted("wind_ambience"));
  mixer.start_ambience(false);
  // Must follow start_ambience: before it the speed would only be stored, and the start would set
  // the wind to WIND_START_LEVEL.
  mixer.set_wind_level(8.0);
  EXPECT_EQ(mixer.wanted("wind_ambience"), wind_at(8.0));
  EXPECT_EQ(mixer.wanted("birds_ambience"), BIRDS);
  EXPECT_FALSE(mixer.wanted("rain_ambience"));
  EXPECT_FALSE(mixer.wanted("swing"));  // a one-shot is never a loop
  mixer.toggle_mute();
  EXPECT_EQ(mixer.wanted("birds_ambience"), silent(BIRDS));  // silently, until unmuted
  mixer.stop_ambience();
  mixer.stop_menu_music();
  // The mixer is still muted: a running loop would be found at level 0, while a stopped one is not
  // found at all.
  EXPECT_FALSE(mixer.wanted("birds_ambience"));
  EXPECT_FALSE(mixer.wanted("menu_music"));
}

TEST(MixerPolicy, TellsWhatRuns) {
  LoopMixer mixer;
  EXPECT_FALSE(mixer.ambience() || mixer.menu_music() || mixer.muted() || mixer.rain());
  mixer.start_ambience(true);
  mixer.set_wind_level(14.0);
  mixer.start_menu_music();
  EXPECT_TRUE(mixer.ambience() && mixer.rain() && mixer.rain_started() && mixer.menu_music());
  EXPECT_EQ(mixer.last_wind_speed(), 14.0);
  EXPECT_TRUE(mixer.toggle_mute().start.empty());
  EXPECT_TRUE(mixer.muted());
  mixer.stop_ambience();
  // Stopping while muted clears the ambience flags as usual, but the last wind speed stays for the
  // next unmuting.
  EXPECT_FALSE(mixer.ambience() || mixer.rain() || mixer.rain_started());
  EXPECT_EQ(mixer.last_wind_speed(), 14.0);
}

}  // namespace
}  // namespace brivelo

// A player taps in from just beyond the hole on the fastest green the courses have: downhill,
// fast greens and the strongest tailwind, where even the gentlest putt rolls well past 1 m.
// Through the three presses of Space on the simulated clock.
#include <gtest/gtest.h>

#include "play/play_flow.h"
#include "play/testing/fakes.h"
#include "play/testing/shot_setup.h"

namespace brivelo::testing {
namespace {

const Course& COSTA_BRAVA = COURSES[1];  // hole 1: the green runs downhill; winds up to 32 km/h
const Club& PUTTER = CLUBS[5];

TEST(TapIn, FromSixtyCentimetresOnAFastDownhillGreenWithATailwindTheBallDrops) {
  struct Case {
    const char* what;
    double jitter_draw;  // 0.5: none; just under 1: the longest roll
  } cases[] = {{"no jitter", 0.5}, {"the longest roll", 0.9999}};
  for (const Case& c : cases) {
    FlowHarness h;
    PlayFlow& flow = start_calm_round(h, COSTA_BRAVA, 0);
    ASSERT_EQ(flow.state().hole().slope().grade, Grade::down);
    flow.state().weather = {false, GreenSpeed::rapidos};
    flow.state().wind = {COSTA_BRAVA.wind_max, 0};  // straight down the line
    place_ball(flow, Lie::green, 0.6, PUTTER, 0, 2);
    h.random.push({c.jitter_draw});
    const std::size_t mark = h.speech.said.size();
    // A tap: the second press at once (the gentlest power), the third at once (dead straight).
    swing_keys(h, 0.0, 0.0);
    ASSERT_EQ(flow.charge_power(), 0.05) << c.what;
    while (flow.phase() == Phase::resolving) h.time.advance(*h.time.next_due_in_ms());
    const std::vector<Utterance> said = said_from(h.speech, mark);
    ASSERT_FALSE(said.empty()) << c.what;
    // Before, the gentlest putt rolled 1.42 to 1.48 m and left the ball 0.8 m past, every time.
    EXPECT_EQ(said.back().text, "Golpe con Putter, 1 metros. ¡La bola entra en el hoyo!") << c.what;
    EXPECT_EQ(flow.phase(), Phase::holeComplete) << c.what;
    EXPECT_EQ(flow.state().strokes_this_hole, 3) << c.what;
  }
}

}  // namespace
}  // namespace brivelo::testing

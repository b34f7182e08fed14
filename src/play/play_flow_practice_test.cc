// The practice range: entry and its introduction, shots with both degrees of deviation, the
// bounce that never changes pitch, and nothing earned or stored.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "play/play_flow.h"
#include "play/testing/fakes.h"
#include "play/testing/shot_setup.h"

namespace brivelo::testing {
namespace {

// Exercises the practice range through PlayFlow: entry, single shots, a full three-press swing and
// the way out. The fixture reaches the range by keys from the menu and clears the records just
// before entering, so what is found afterwards belongs to the range. A shot starts either with
// strike, given a power and a swing error, or with swing_keys through the three presses. Advancing
// the harness clock then fires the delayed flight and landing, and the landing speaks the result
// and returns the phase to idle.
constexpr const char* PRACTICE_INTRO =
    "Modo práctica. Golpea la bola las veces que quieras: no cuenta para el puntaje ni se guarda "
    "en el historial. Palo: Driver. Los controles son los mismos que en una ronda: C cambia de "
    "palo, las flechas ajustan la puntería, y el swing se hace con tres toques de espacio. Escape "
    "vuelve al menú principal.";

// googletest builds a new fixture object for each test, so no test inherits the harness of
// another.
class PracticeTest : public ::testing::Test {
 protected:
  // From the menu: down to "Modo práctica", Enter.
  PlayFlow& enter() {
    PlayFlow& flow = h.boot_ready();
    h.press(KEY_DOWN);
    h.audio.clear();
    h.speech.clear();
    h.press(KEY_RETURN);
    return flow;
  }
  FlowHarness h;
};

TEST_F(PracticeTest, EnteringSpeaksTheIntroductionWithDriverAimedStraight) {
  PlayFlow& flow = enter();
  EXPECT_EQ(flow.mode(), Mode::practice);
  EXPECT_EQ(flow.phase(), Phase::idle);
  EXPECT_EQ(flow.practice_club().id, "driver");
  EXPECT_EQ(flow.practice_aim(), 0);
  ASSERT_EQ(h.speech.said.size(), 1u);
  EXPECT_EQ(h.speech.said[0].text, PRACTICE_INTRO);
  EXPECT_TRUE(h.speech.said[0].interrupt);
  EXPECT_EQ(h.view.label("hole"), "Modo práctica");
  EXPECT_EQ(h.view.label("club"), "Driver");
  EXPECT_EQ(h.view.label("aim"), "recta hacia la bandera");
  EXPECT_EQ(h.view.label("lie"), "Campo de práctica");
  EXPECT_EQ(h.view.label("distance"), "\u2014");
  EXPECT_EQ(h.view.label("phase"), "Listo para jugar");
  // No beacon, no ambience, no music on the range.
  EXPECT_FALSE(flow.beacon_pending());
  EXPECT_FALSE(h.audio.menu_music_playing());
  EXPECT_EQ(h.audio.count("start_ambience"), 0u);
  // Five idle seconds give a wrongly scheduled beacon pulse time to sound.
  h.time.advance(5000);
  EXPECT_EQ(h.audio.count("tone"), 0u);
}

TEST_F(PracticeTest, ClubAndAimAreSetAfreshAtEveryEntry) {
  PlayFlow& flow = enter();
  h.press(KEY_C);
  h.press(KEY_RIGHT);
  ASSERT_EQ(flow.practice_club().id, "wood3");
  ASSERT_EQ(flow.practice_aim(), 5);
  h.press(KEY_ESCAPE);
  ASSERT_EQ(flow.phase(), Phase::menu);
  // Escape left the menu on row 0, so one Down reaches practice again; enter() would boot a second
  // time.
  h.press(KEY_DOWN);
  h.press(KEY_RETURN);
  EXPECT_EQ(flow.practice_club().id, "driver");
  EXPECT_EQ(flow.practice_aim(), 0);
  EXPECT_NE(h.speech.last().find("Palo: Driver."), std::string::npos);
}

TEST_F(PracticeTest, ShotWordsNameBothDegreesOfDeviation) {
  struct Case {
    int club;
    int aim;
    double power;
    std::string said;
  } cases[] = {
      {0, 0, 0.25, "200 metros con Driver."},
      {0, 10, 0.25, "190 metros con Driver, ligeramente desviado."},
      {0, -20, 0.25, "170 metros con Driver, muy desviado."},
      // On the range a crooked putt comes up short too.
      {5, 10, 1.0, "17 metros con Putter, ligeramente desviado."},
      {5, 0, 1.0, "18 metros con Putter."},
  };
  for (const Case& c : cases) {
    FlowHarness fresh;
    PlayFlow& flow = fresh.boot_ready();
    flow.show_practice();
    // The range opens on the Driver, so the number of C presses is the club's index: five give the
    // Putter.
    for (int i = 0; i < c.club; ++i) fresh.press(KEY_C);
    PlayFlowPeer::set_practice_aim(flow, c.aim);
    fresh.speech.clear();
    fresh.audio.clear();
    strike(flow, c.power, 0.0);
    fresh.time.advance(1750);
    ASSERT_EQ(fresh.speech.said.size(), 1u) << c.said;
    EXPECT_EQ(fresh.speech.said[0].text, c.said);
    EXPECT_TRUE(fresh.speech.said[0].interrupt);
    auto bounces = one_shots(fresh.audio, "ball_bounce");
    ASSERT_EQ(bounces.size(), 1u);
    EXPECT_EQ(bounces[0].rate, 1.0);  // no lies on the range
    EXPECT_EQ(bounces[0].gain, 0.8);
    // The pan keeps the sign of the aim: 10 degrees gives 0.22 and -20 gives -0.44.
    EXPECT_NEAR(bounces[0].pan, c.aim / 45.0, 1e-12);
  }
}

TEST_F(PracticeTest, AShotThroughTheThreePressesPlaysLikeARoundShot) {
  PlayFlow& flow = enter();
  const GameState& before = flow.state();
  // This refers to the live state, so the total is copied out below; read through the reference at
  // the end, it would be compared with itself.
  const int total = before.total_strokes;
  h.audio.clear();
  swing_keys(h, 1800, 137.5);  // full power, swing error +1
  EXPECT_EQ(flow.phase(), Phase::resolving);
  const double strike_time = h.time.now();
  ASSERT_EQ(one_shots(h.audio, "swing_driver").size(), 1u);
  h.time.advance(150);
  auto flights = one_shots(h.audio, "ball_flight");
  ASSERT_EQ(flights.size(), 1u);
  // The aim is 0, so the 22 degrees come from the full swing error alone.
  EXPECT_NEAR(flights[0].pan, 22.0 / 45.0, 1e-9);
  EXPECT_EQ(flights[0].gain, 0.8);
  EXPECT_NEAR(flights[0].rate, 1.0, 1e-12);  // 0.9 + 0.2 * 0.5
  // 22 degrees off line: bad, 230 * 0.85 = 195.5 m, landing 0.9775 + 0.15 s after the strike.
  h.time.advance(976);
  EXPECT_TRUE(one_shots(h.audio, "ball_bounce").empty());
  h.time.advance(1);
  ASSERT_EQ(one_shots(h.audio, "ball_bounce").size(), 1u);
  EXPECT_NEAR(one_shots(h.audio, "ball_bounce")[0].time - strike_time, 1.127, 1e-9);
  // 195.5 lies on a rounding tie, where a tiny floating-point difference would change the spoken
  // number, so the comparison covers just the words after it.
  EXPECT_TRUE(h.speech.last().ends_with(" metros con Driver, muy desviado.")) << h.speech.last();
  EXPECT_EQ(flow.phase(), Phase::idle);
  EXPECT_FALSE(flow.beacon_pending());
  EXPECT_EQ(h.view.label("phase"), "Listo para jugar");
  EXPECT_EQ(h.view.label("hole"), "Modo práctica");
  EXPECT_EQ(flow.state().total_strokes, total);  // the round state is left alone
}

TEST_F(PracticeTest, ALongDriveOnTheRangeEarnsNothingAndNothingIsStored) {
  PlayFlow& flow = enter();
  for (int shot = 0; shot < 3; ++shot) {
    strike(flow, 1.0, 0.0);  // 230 m
    // Long enough for the ball to land; the next strike needs the phase back at idle.
    h.time.advance(2000);
    ASSERT_EQ(flow.phase(), Phase::idle);
  }
  EXPECT_EQ(h.speech.last(), "230 metros con Driver.");
  EXPECT_FALSE(said_containing(h.speech, "Logro"));
  EXPECT_TRUE(flow.unlocked_achievements().empty());
  EXPECT_FALSE(std::filesystem::exists(h.achievements_path()));
  EXPECT_FALSE(std::filesystem::exists(h.history_path()));
  // A 12.4 m putt that would drop in a round earns nothing here either.
  for (int i = 0; i < 5; ++i) h.press(KEY_C);
  ASSERT_EQ(flow.practice_club().id, "putter");
  // Full power with the Putter is 18 m, so a power of 12.4 / 18 = 0.689 gives 12.4 m, spoken as
  // 12.
  strike(flow, 12.4 / 18.0, 0.0);
  h.time.advance(2000);
  EXPECT_EQ(h.speech.last(), "12 metros con Putter.");
  EXPECT_TRUE(flow.unlocked_achievements().empty());
}

TEST_F(PracticeTest, EscapeLeavesOnlyFromIdle) {
  PlayFlow& flow = enter();
  h.press(KEY_SPACE);
  h.press(KEY_ESCAPE);
  EXPECT_EQ(flow.mode(), Mode::practice);
  // The ignored Escape left the swing running, so these are its second and third presses.
  h.press(KEY_SPACE);
  h.press(KEY_SPACE);
  h.press(KEY_ESCAPE);
  EXPECT_EQ(flow.phase(), Phase::resolving);
  // The landing sets the phase to idle, which is what lets the next Escape through.
  h.time.advance(2000);
  h.press(KEY_ESCAPE);
  EXPECT_EQ(flow.phase(), Phase::menu);
  EXPECT_EQ(flow.mode(), Mode::round);
}

}  // namespace
}  // namespace brivelo::testing

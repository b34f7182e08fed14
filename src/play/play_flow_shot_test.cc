// A round's shot from the strike to the spoken result: the swing, the flight, the landing time,
// the splash or the bounce pitched by the lie, the announcement with its penalty, holed and
// slope sentences, the long-drive award and the return to idle with the beacon.
// Draws are 0.5 unless queued: a dry round, normal greens, a jitter factor of exactly 1.
#include <gtest/gtest.h>

#include "play/play_flow.h"
#include "play/shot_playback.h"
#include "play/testing/fakes.h"
#include "play/testing/shot_setup.h"

namespace brivelo::testing {
namespace {

const Club& DRIVER = CLUBS[0];
const Club& IRON = CLUBS[2];
const Club& SHORT_IRON = CLUBS[3];
const Club& WEDGE = CLUBS[4];
const Club& PUTTER = CLUBS[5];

TEST(LandingDelay, GrowsWithTheCarryBetweenHalfASecondAndOneAndThreeQuarters) {
  struct Case {
    double dist;
    int ms;
  } cases[] = {
      {1.0, 500}, {70.0, 500}, {71.0, 505}, {150.0, 900}, {200.0, 1150},
      {230.0, 1300}, {319.0, 1745}, {320.0, 1750}, {500.0, 1750},
  };
  for (const Case& c : cases) EXPECT_EQ(landing_delay_ms(c.dist), c.ms) << c.dist << " m";
}

TEST(LandingRate, BouncePitchByLie) {
  EXPECT_EQ(landing_rate(Lie::green), 1.15);
  EXPECT_EQ(landing_rate(Lie::fairway), 1.0);
  EXPECT_EQ(landing_rate(Lie::tee), 1.05);
  EXPECT_EQ(landing_rate(Lie::rough), 0.85);
  EXPECT_EQ(landing_rate(Lie::bunker), 0.65);
  EXPECT_EQ(landing_rate(Lie::water), 1.0);
  EXPECT_EQ(landing_rate(Lie::ob), 1.0);
}

class ShotTest : public ::testing::Test {
 protected:
  PlayFlow& start(int hole = 0) { return start_calm_round(h, COURSES[0], hole); }
  // Runs the landing and returns what was said from transcript index `mark` on.
  std::vector<Utterance> land(std::size_t mark, int delay_ms) {
    h.time.advance(delay_ms);
    return said_from(h.speech, mark);
  }
  FlowHarness h;
};

TEST_F(ShotTest, StrikePlaysTheSwingAtOnceTheFlightAt150MsAndLandsAfterTheHangTime) {
  PlayFlow& flow = start();
  place_ball(flow, Lie::tee, 320.0, IRON);
  h.random.push({0.5, 0.25});  // jitter 1; flight rate 0.9 + 0.2 * 0.25
  h.audio.clear();
  const double t0 = h.time.now();
  strike(flow, 60.0 / 70.0, 0.5);  // Hierro: 90 + 70 * power = 150 m
  auto swings = one_shots(h.audio, "swing_iron");
  ASSERT_EQ(swings.size(), 1u);
  EXPECT_EQ(swings[0].time, t0);
  EXPECT_EQ(swings[0].pan, 0.0);
  EXPECT_EQ(swings[0].gain, 1.0);
  EXPECT_EQ(swings[0].rate, 1.0);
  // The round state changed at the strike; the labels wait for the landing.
  EXPECT_NEAR(flow.state().distance_remaining, 170.0, 1e-9);
  EXPECT_EQ(h.view.label("distance"), "320 m");

  h.time.advance(149);
  EXPECT_TRUE(one_shots(h.audio, "ball_flight").empty());
  h.time.advance(1);
  auto flights = one_shots(h.audio, "ball_flight");
  ASSERT_EQ(flights.size(), 1u);
  EXPECT_NEAR(flights[0].pan, 0.5 * 12.0 / 45.0, 1e-12);  // error 0.5 times Hierro's 12 degrees
  EXPECT_EQ(flights[0].gain, 0.8);
  EXPECT_NEAR(flights[0].rate, 0.95, 1e-12);

  h.time.advance(749);  // 899 ms after the strike
  EXPECT_TRUE(one_shots(h.audio, "ball_bounce").empty());
  EXPECT_EQ(flow.phase(), Phase::resolving);
  h.time.advance(1);
  auto bounces = one_shots(h.audio, "ball_bounce");
  ASSERT_EQ(bounces.size(), 1u);
  EXPECT_NEAR(bounces[0].time - t0, 0.9, 1e-9);
  EXPECT_EQ(flow.phase(), Phase::idle);
  EXPECT_EQ(h.view.label("distance"), "170 m");
  EXPECT_EQ(h.view.label("phase"), "Listo para jugar");
}

TEST_F(ShotTest, ShortShotsLandAfterHalfASecond) {
  PlayFlow& flow = start();
  place_ball(flow, Lie::fairway, 100.0, SHORT_IRON);
  const double t0 = h.time.now();
  strike(flow, 20.0 / 45.0, 0.0);  // Hierro corto: 50 + 45 * power = 70 m
  h.time.advance(499);
  EXPECT_TRUE(one_shots(h.audio, "ball_bounce").empty());
  h.time.advance(1);
  ASSERT_EQ(one_shots(h.audio, "ball_bounce").size(), 1u);
  EXPECT_NEAR(one_shots(h.audio, "ball_bounce")[0].time - t0, 0.5, 1e-9);
}

// Where the ball ends decides the landing sound: a splash in water, otherwise a bounce whose
// pitch tells the lie.
struct LandingCase {
  const char* what;
  int hole;          // 0-based, Campo Verde
  Lie lie;           // before the shot
  double distance;   // before the shot
  const Club* club;
  int aim;
  double power;
  std::vector<double> draws;  // jitter, then the out-of-bounds draw when one is made
  std::string sound;
  double rate;
  double gain;
  double pan;        // the total angle over 45 degrees
  Lie new_lie;
  std::string said;
};

class LandingTest : public ShotTest, public ::testing::WithParamInterface<LandingCase> {};

TEST_P(LandingTest, SoundAndWords) {
  const LandingCase& c = GetParam();
  PlayFlow& flow = start(c.hole);
  place_ball(flow, c.lie, c.distance, *c.club, c.aim);
  for (double d : c.draws) h.random.push({d});
  h.audio.clear();
  const std::size_t t0 = h.speech.said.size();
  strike(flow, c.power, 0.0);
  h.time.advance(2000);
  std::vector<AudioCall> landings = one_shots(h.audio, "ball_bounce");
  for (const AudioCall& s : one_shots(h.audio, "water_splash")) landings.push_back(s);
  ASSERT_EQ(landings.size(), 1u);
  EXPECT_EQ(landings[0].name, c.sound);
  EXPECT_EQ(landings[0].rate, c.rate);
  EXPECT_EQ(landings[0].gain, c.gain);
  EXPECT_NEAR(landings[0].pan, c.pan, 1e-12);
  EXPECT_EQ(flow.state().lie, c.new_lie);
  auto said = said_from(h.speech, t0);
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said[0].text, c.said);
  EXPECT_TRUE(said[0].interrupt);
}

INSTANTIATE_TEST_SUITE_P(
    ByLie, LandingTest,
    ::testing::Values(
        LandingCase{"green", 0, Lie::green, 20.0, &PUTTER, 0, 0.5, {}, "ball_bounce", 1.15, 0.8,
                    4.5 / 45.0 /* the green breaks right */, Lie::green,
                    "Golpe con Putter, 9 metros. Cae en green. Quedan 11 metros a bandera. "
                    "El green cae de izquierda a derecha."},
        LandingCase{"fairway", 0, Lie::tee, 320.0, &DRIVER, 0, 1.0, {}, "ball_bounce", 1.0, 0.8,
                    0.0, Lie::fairway,
                    "Golpe con Driver, 230 metros. Cae en calle. Quedan 90 metros a bandera."},
        // Mildly off line: ", ligeramente desviado", 5 % shorter, into the rough.
        LandingCase{"rough", 0, Lie::fairway, 100.0, &WEDGE, 10, 1.0, {}, "ball_bounce", 0.85,
                    0.8, 10.0 / 45.0, Lie::rough,
                    "Golpe con Approach, 52 metros, ligeramente desviado. Cae en rough. Quedan 48 "
                    "metros a bandera."},
        // Badly off line to the right, beside hole 1's bunker: no deviation words in a round.
        LandingCase{"bunker", 0, Lie::fairway, 60.0, &WEDGE, 20, 1.0, {}, "ball_bounce", 0.65,
                    0.8, 20.0 / 45.0, Lie::bunker,
                    "Golpe con Approach, 47 metros. Cae en bunker de arena. Quedan 13 metros a "
                    "bandera."},
        // Out of bounds from the tee of hole 6 (no hazard): replayed from the tee.
        LandingCase{"out of bounds", 5, Lie::tee, 300.0, &DRIVER, 40, 0.25, {0.5, 0.1},
                    "ball_bounce", 1.05, 0.8, 40.0 / 45.0, Lie::tee,
                    "Golpe con Driver, 170 metros. La bola salió fuera de límites. Un golpe de "
                    "penalización, repites desde la misma posición."},
        // Badly left beside hole 2's water: a splash, a drop in the rough, no slope sentence.
        LandingCase{"water", 1, Lie::fairway, 60.0, &WEDGE, -20, 1.0, {}, "water_splash", 1.0,
                    0.9, -20.0 / 45.0, Lie::rough,
                    "Golpe con Approach, 47 metros. La bola cayó al agua. Un golpe de "
                    "penalización, dejas caer cerca de donde entró."}),
    [](const ::testing::TestParamInfo<LandingCase>& info) {
      std::string name = info.param.what;
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name;
    });

TEST_F(ShotTest, ADriveOfMoreThan220MetresEarnsBuenConductor) {
  PlayFlow& flow = start();
  place_ball(flow, Lie::tee, 320.0, DRIVER);
  const std::size_t t0 = h.speech.said.size();
  strike(flow, 30.3 / 40.0, 0.0);  // 220.3 m
  auto said = land(t0, 1251);
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0].text, "Golpe con Driver, 220 metros. Cae en calle. Quedan 100 metros a bandera.");
  EXPECT_EQ(said[1].text, achievement_text("Buen conductor", "Pegar un drive de más de 220 metros."));
  EXPECT_FALSE(said[1].interrupt);  // queued behind the shot's words
  EXPECT_TRUE(flow.unlocked_achievements().contains("buen_conductor"));
  EXPECT_EQ(FlowHarness::read_file(h.achievements_path()), "[\n  \"buen_conductor\"\n]");

  // A second long drive announces nothing more.
  h.time.advance(5000);
  place_ball(flow, Lie::tee, 320.0, DRIVER);
  const std::size_t t1 = h.speech.said.size();
  strike(flow, 1.0, 0.0);
  said = land(t1, 1300);
  ASSERT_EQ(said.size(), 1u);
}

TEST_F(ShotTest, ADriveOfExactly220MetresEarnsNothing) {
  PlayFlow& flow = start();
  place_ball(flow, Lie::tee, 320.0, DRIVER);
  const std::size_t t0 = h.speech.said.size();
  strike(flow, 0.75, 0.0);  // 190 + 40 * 0.75 = 220 m
  auto said = land(t0, 1250);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].text, "Golpe con Driver, 220 metros. Cae en calle. Quedan 100 metros a bandera.");
  EXPECT_TRUE(flow.unlocked_achievements().empty());
  EXPECT_FALSE(std::filesystem::exists(h.achievements_path()));
}

TEST_F(ShotTest, OnlyTheDriverEarnsTheLongDrive) {
  PlayFlow& flow = start();
  flow.state().wind = Wind{32, 0};  // a strong tailwind carries Madera 3 beyond 220 m
  place_ball(flow, Lie::tee, 320.0, CLUBS[1]);
  strike(flow, 1.0, 0.0);
  h.time.advance(2000);
  EXPECT_FALSE(said_containing(h.speech, "Buen conductor"));
}

TEST_F(ShotTest, AMissThatStaysInPlayEndsBackInIdleWithTheBeacon) {
  PlayFlow& flow = start();
  place_ball(flow, Lie::tee, 320.0, DRIVER);
  strike(flow, 1.0, 0.0);
  EXPECT_FALSE(flow.beacon_pending());
  h.audio.clear();
  h.time.advance(1300);
  EXPECT_EQ(flow.phase(), Phase::idle);
  EXPECT_TRUE(flow.beacon_pending());
  auto tones = h.audio.of_kind("tone");
  ASSERT_EQ(tones.size(), 1u);  // the beacon's first pulse, with the landing
  EXPECT_EQ(tones[0].tone.freq, 1000.0);
  EXPECT_EQ(h.view.label("strokes"), "1");
  EXPECT_EQ(h.view.label("lie"), "Calle");
  EXPECT_EQ(h.view.label("club"), "Hierro corto");
}

TEST_F(ShotTest, TheSlopeIsToldOnceEachHoleWhenTheBallFirstReachesTheGreen) {
  PlayFlow& flow = start();
  place_ball(flow, Lie::fairway, 40.0, WEDGE);
  std::size_t t = h.speech.said.size();
  strike(flow, 0.5, 0.0);  // 35 m
  auto said = land(t, 500);
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said[0].text,
            "Golpe con Approach, 35 metros. Cae en green. Quedan 5 metros a bandera. El green cae "
            "de izquierda a derecha.");
  EXPECT_TRUE(flow.green_slope_announced());

  t = h.speech.said.size();
  strike(flow, 0.1, 0.0);  // 1.8 m putt
  said = land(t, 500);
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said[0].text, "Golpe con Putter, 2 metros. Cae en green. Quedan 3 metros a bandera.");
  // On request the status still tells the slope.
  h.press(KEY_I);
  EXPECT_NE(h.speech.last().find("El green cae de izquierda a derecha."), std::string::npos);

  // The next hole tells its own green again.
  flow.setup_hole(1);
  flow.state().wind = Wind{};
  place_ball(flow, Lie::fairway, 40.0, WEDGE);
  t = h.speech.said.size();
  strike(flow, 0.5, 0.0);
  said = land(t, 500);
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said[0].text,
            "Golpe con Approach, 35 metros. Cae en green. Quedan 5 metros a bandera. El green está "
            "cuesta abajo.");
}

TEST_F(ShotTest, ABallHoledFromOffTheGreenGetsNoSlopeSentence) {
  PlayFlow& flow = start();
  place_ball(flow, Lie::fairway, 40.0, WEDGE, 0, 2);
  const std::size_t t0 = h.speech.said.size();
  strike(flow, 0.625, 0.0);  // 15 + 40 * 0.625 = 40 m: into the hole
  auto said = land(t0, 500);
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said[0].text, "Golpe con Approach, 40 metros. ¡La bola entra en el hoyo!");
  EXPECT_FALSE(flow.green_slope_announced());
  EXPECT_EQ(flow.phase(), Phase::holeComplete);
  EXPECT_EQ(one_shots(h.audio, "ball_bounce").back().rate, 1.15);
}

TEST_F(ShotTest, AHoledPuttOfMoreThan12MetresCountsAsALongPuttWithTheHole) {
  PlayFlow& flow = start(3);  // hole 4: par 4, a level green with no break
  place_ball(flow, Lie::green, 12.4, PUTTER, 0, 2);
  const std::size_t t0 = h.speech.said.size();
  strike(flow, 12.4 / 18.0, 0.0);
  auto said = land(t0, 500);
  ASSERT_EQ(said.size(), 1u);  // nothing is awarded at the landing
  EXPECT_EQ(said[0].text, "Golpe con Putter, 12 metros. ¡La bola entra en el hoyo!");
  EXPECT_EQ(flow.phase(), Phase::holeComplete);
  EXPECT_FALSE(flow.beacon_pending());

  const std::size_t mark = h.speech.said.size();
  h.time.advance(700);
  said = said_from(h.speech, mark);
  ASSERT_EQ(said.size(), 3u);
  EXPECT_EQ(said[0].text, "Hoyo 4 completado en 3 golpes: Birdie.");
  EXPECT_EQ(said[1].text, achievement_text("Primer Birdie", "Hacer birdie por primera vez."));
  EXPECT_EQ(said[2].text, achievement_text("As del putt", "Embocar un putt de más de 12 metros."));
}

TEST_F(ShotTest, AShortHoledPuttIsNoLongPutt) {
  PlayFlow& flow = start(3);
  place_ball(flow, Lie::green, 11.7, PUTTER, 0, 3);
  strike(flow, 11.7 / 18.0, 0.0);
  h.time.advance(500 + 700);
  EXPECT_EQ(h.speech.said.back().text, "Hoyo 4 completado en 4 golpes: Par.");
  EXPECT_FALSE(flow.unlocked_achievements().contains("as_del_putt"));
}

TEST_F(ShotTest, TheSwingSoundIsTheClubs) {
  const char* sounds[] = {"swing_driver", "swing_wood3", "swing_iron", "swing_short_iron",
                          "swing_chip", "swing_putt"};
  for (std::size_t i = 0; i < CLUBS.size(); ++i) {
    FlowHarness fresh;
    PlayFlow& flow = start_calm_round(fresh);
    place_ball(flow, CLUBS[i].is_putter() ? Lie::green : Lie::tee, 320.0, CLUBS[i]);
    fresh.audio.clear();
    strike(flow, 0.5, 0.0);
    ASSERT_EQ(fresh.audio.of_kind("one_shot").size(), 1u);
    EXPECT_EQ(fresh.audio.of_kind("one_shot")[0].name, sounds[i]);
  }
}

}  // namespace
}  // namespace brivelo::testing

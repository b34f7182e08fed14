/*
 * Fixes the exact Spanish wording and the limits at which it changes. Most tests run a table of
 * inputs chosen on both sides of a limit, so moving a threshold by one unit makes a case fail. The
 * beacon tests check numbers instead, including inputs outside the clamped range.
 */
#include "game/describe.h"

#include <gtest/gtest.h>

namespace brivelo {
namespace {

// Direction stays at 0 so that strength alone varies; the pairs 5/6, 13/14 and 21/22 straddle the
// three limits.
TEST(WindDescription, StrengthBands) {
  struct Case {
    int speed;
    const char* expected;
  };
  const Case cases[] = {
      {0, "calma"},
      {5, "calma"},
      {6, "viento suave, a favor"},
      {13, "viento suave, a favor"},
      {14, "viento moderado, a favor"},
      {21, "viento moderado, a favor"},
      {22, "viento fuerte, a favor"},
      {32, "viento fuerte, a favor"},
  };
  for (const Case& c : cases) EXPECT_EQ(wind_description({c.speed, 0}), c.expected) << c.speed;
  // Below the calm limit the direction must have no influence on the text.
  for (int dir : {-180, -90, 0, 45, 90, 180}) EXPECT_EQ(wind_description({5, dir}), "calma");
}

// Speed stays at 10, inside the soft band, while the angle varies. The cases sit at the turning
// points 31/32 and 148/149 on both sides, and -180 and 180 must agree because they are the same
// direction.
TEST(WindDescription, DirectionBands) {
  struct Case {
    int dir;
    const char* words;
  };
  const Case cases[] = {
      {0, "a favor"},
      {31, "a favor"},
      {-31, "a favor"},
      {32, "cruzado desde la izquierda"},
      {90, "cruzado desde la izquierda"},
      {148, "cruzado desde la izquierda"},
      {-32, "cruzado desde la derecha"},
      {-90, "cruzado desde la derecha"},
      {-148, "cruzado desde la derecha"},
      {149, "en contra"},
      {180, "en contra"},
      {-149, "en contra"},
      {-180, "en contra"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wind_description({10, c.dir}), std::string("viento suave, ") + c.words) << c.dir;
  }
}

// Sweeps all 361 whole degrees, so no angle can fall between two bands. The expected ranges are
// written as integers, independent of the cosine limit used by the code.
TEST(WindDescription, EveryWholeDegree) {
  for (int dir = -180; dir <= 180; ++dir) {
    const char* words = dir >= -31 && dir <= 31    ? "a favor"
                        : dir >= 32 && dir <= 148  ? "cruzado desde la izquierda"
                        : dir >= -148 && dir <= -32 ? "cruzado desde la derecha"
                                                    : "en contra";
    EXPECT_EQ(wind_description({22, dir}), std::string("viento fuerte, ") + words) << dir;
  }
}

// The sign selects the side and must not appear in the number: -15 reads as 15 to the left.
TEST(AimDescription, StraightLeftRight) {
  EXPECT_EQ(aim_description(0), "recta hacia la bandera");
  EXPECT_EQ(aim_description(-15), "15 grados a la izquierda");
  EXPECT_EQ(aim_description(45), "45 grados a la derecha");
  EXPECT_EQ(aim_description(5), "5 grados a la derecha");
  EXPECT_EQ(aim_description(-45), "45 grados a la izquierda");
}

TEST(DescribeWeather, RainAndGreenSpeed) {
  EXPECT_EQ(describe_weather({true, GreenSpeed::rapidos}), "con lluvia, greens rápidos");
  EXPECT_EQ(describe_weather({false, GreenSpeed::normales}), "sin lluvia, greens normales");
  EXPECT_EQ(describe_weather({false, GreenSpeed::lentos}), "sin lluvia, greens lentos");
  // Identifiers are unaccented while the spoken phrase has its accent, so the two texts must not
  // be swapped.
  EXPECT_EQ(green_speed_id(GreenSpeed::rapidos), "rapidos");
  EXPECT_EQ(green_speed_id(GreenSpeed::normales), "normales");
  EXPECT_EQ(green_speed_id(GreenSpeed::lentos), "lentos");
}

// Covers both phrases together, each one alone, and neither; a missing slope must read the same as
// an explicit none/flat one.
TEST(DescribeGreenSlope, EveryCombination) {
  struct Case {
    std::optional<GreenSlope> slope;
    const char* expected;
  };
  const Case cases[] = {
      {GreenSlope{Lateral::right, Grade::down},
       "el green cae de izquierda a derecha y está cuesta abajo"},
      {GreenSlope{Lateral::left, Grade::up}, "el green cae de derecha a izquierda y está cuesta arriba"},
      {GreenSlope{Lateral::none, Grade::up}, "el green está cuesta arriba"},
      {GreenSlope{Lateral::none, Grade::down}, "el green está cuesta abajo"},
      {GreenSlope{Lateral::left, Grade::flat}, "el green cae de derecha a izquierda"},
      {GreenSlope{Lateral::right, Grade::flat}, "el green cae de izquierda a derecha"},
      {GreenSlope{Lateral::none, Grade::flat}, "el green es plano"},
      {std::nullopt, "el green es plano"},
  };
  // The other hole fields are arbitrary, since the description depends on the slope alone.
  for (const Case& c : cases) {
    Hole hole{1, 4, 300, 16, std::nullopt, c.slope};
    EXPECT_EQ(describe_green_slope(hole), c.expected);
  }
  // Also runs a real table row, which breaks right on a flat grade.
  EXPECT_EQ(describe_green_slope(COURSES[0].holes[0]), "el green cae de izquierda a derecha");
}

// The outer names are open-ended: 1 stroke on par 5 is four under and still an albatross, and 12
// on par 3 is nine over and still the last name. A hole in one has no name of its own; on par 3 it
// is two under, an eagle.
TEST(ScoreName, ByDifferenceToPar) {
  struct Case {
    int strokes, par;
    const char* expected;
  };
  const Case cases[] = {
      {1, 3, "¡Águila!"},   {1, 4, "¡Albatros!"},          {2, 5, "¡Albatros!"},
      {1, 5, "¡Albatros!"}, {2, 4, "¡Águila!"},            {3, 4, "Birdie"},
      {4, 4, "Par"},        {5, 4, "Bogey"},               {5, 3, "Doble bogey"},
      {6, 3, "Triple bogey o peor"}, {7, 4, "Triple bogey o peor"}, {12, 3, "Triple bogey o peor"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(score_name(c.strokes, c.par), c.expected) << c.strokes << " on par " << c.par;
  }
}

TEST(BeaconTempo, ClampedLinearMap) {
  // The exact value is 380.8333..., so the tolerance of 0.005 covers the rounding of the literal.
  EXPECT_NEAR(beacon_tempo_ms(0), 380.83, 0.005);
  EXPECT_NEAR(beacon_tempo_ms(5), 380.83, 0.005);
  // Distances below the near limit, negative ones included, must give precisely the value at 5 m.
  EXPECT_DOUBLE_EQ(beacon_tempo_ms(0), beacon_tempo_ms(5));
  EXPECT_DOUBLE_EQ(beacon_tempo_ms(150), 1275.0);
  EXPECT_DOUBLE_EQ(beacon_tempo_ms(300), 2200.0);
  EXPECT_DOUBLE_EQ(beacon_tempo_ms(480), 2200.0);
  // Inside the range a single metre must already lengthen the interval.
  EXPECT_LT(beacon_tempo_ms(20), beacon_tempo_ms(21));
  EXPECT_DOUBLE_EQ(beacon_tempo_ms(-3), beacon_tempo_ms(5));
}

}  // namespace
}  // namespace brivelo

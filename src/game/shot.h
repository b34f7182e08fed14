// Shot results and the constants of shot resolution; the practice-range shot.
// (A round's shot is GameState::resolve_shot, in game_state.h.)
// Pure functions over their arguments and a UniformSource; called from the UI thread.
#pragma once

#include <string_view>

#include "game/clubs.h"
#include "game/courses.h"
#include "game/lies.h"
#include "game/random.h"
#include "game/weather.h"

namespace brivelo {

// Accuracy of a shot, from the size of its total angle.
enum class Tier : unsigned char { good, mild, bad };

// Identifier text of a tier: "good", "mild", "bad".
std::string_view tier_id(Tier tier);

// Putt distance factor by the green's grade: downhill rolls further.
struct GradeFactors {
  double up, down, flat;
  constexpr double operator[](Grade grade) const {
    return grade == Grade::up ? up : grade == Grade::down ? down : flat;
  }
};
// Putt distance factor by the round's green speed.
struct GreenSpeedFactors {
  double rapidos, normales, lentos;
  constexpr double operator[](GreenSpeed speed) const {
    return speed == GreenSpeed::rapidos ? rapidos : speed == GreenSpeed::lentos ? lentos : normales;
  }
};

inline constexpr double GREEN_SLOPE_LATERAL_DEG = 9.0;  // break of a full-strength putt, degrees
inline constexpr GradeFactors GREEN_SLOPE_GRADE_MUL{.up = 0.85, .down = 1.15, .flat = 1.0};
inline constexpr GreenSpeedFactors GREEN_SPEED_MUL{.rapidos = 1.15, .normales = 1.0, .lentos = 0.85};
inline constexpr double RAIN_DIST_MUL = 0.95;  // every shot, the putter included, while it rains

// Wind: at WIND_REF_KMH a pure tailwind adds WIND_DIST_EFFECT of the distance and a pure
// crosswind pushes the ball WIND_DRIFT_DEG degrees; both scale linearly with speed.
inline constexpr double WIND_REF_KMH = 25.0;
inline constexpr double WIND_DIST_EFFECT = 0.15;
inline constexpr double WIND_DRIFT_DEG = 10.0;

// Tiers: |angle| up to GOOD_MAX_DEG is good, up to MILD_MAX_DEG mild, beyond that bad (degrees).
inline constexpr double GOOD_MAX_DEG = 6.0;
inline constexpr double MILD_MAX_DEG = 16.0;
// Distance lost by a crooked shot (not by a putt in a round).
inline constexpr double MILD_DIST_MUL = 0.95;
inline constexpr double BAD_DIST_MUL = 0.85;

// Every distance is scaled by a jitter factor in [JITTER_MIN, JITTER_MIN + JITTER_SPAN).
inline constexpr double JITTER_MIN = 0.96;
inline constexpr double JITTER_SPAN = 0.08;
inline constexpr double MIN_SHOT_DIST = 1.0;  // metres; no shot travels less

// A bad shot more than OB_MIN_DEG degrees off line, not caught by a hazard, goes out of bounds
// with chance OB_CHANCE.
inline constexpr double OB_MIN_DEG = 32.0;
inline constexpr double OB_CHANCE = 0.15;

inline constexpr double HOLED_DIST = 0.5;     // metres; a ball this near the flag on the green drops
// The swing never supplies less power than this: a second press at once still strikes the ball.
inline constexpr double MIN_SWING_POWER = 0.05;
inline constexpr double FULL_PAN_DEG = 45.0;  // an angle this large is heard fully to one side

struct ShotResult {
  const Club* club = nullptr;  // the club played (never null in a returned result)
  double dist = 0.0;           // metres travelled, at least MIN_SHOT_DIST
  Tier tier = Tier::good;
  double pan = 0.0;             // -1 (left) .. 1 (right): where the ball is heard
  bool penalty_stroke = false;  // went into water, one penalty stroke added
  bool landed_in_water = false; // always equal to penalty_stroke
  bool ob_penalty = false;      // went out of bounds, one penalty stroke added
  bool holed = false;
  Lie new_lie = Lie::tee;       // lie after the shot and its penalties (the state's lie)
};

struct PracticeShotResult {
  const Club* club = nullptr;  // the club played (never null in a returned result)
  double dist = 0.0;           // metres travelled, at least MIN_SHOT_DIST
  Tier tier = Tier::good;
  double pan = 0.0;            // -1 (left) .. 1 (right)
};

// Tier of a total angle in degrees (sign ignored).
Tier tier_for_angle(double angle_deg);
// Pan for a total angle in degrees: angle / 45 limited to -1..1.
double pan_for_angle(double angle_deg);

// A shot on the range: no wind, rain, green or state. power 0..1, swing_error -1..1, aim in
// degrees. A crooked putt loses distance here too. Takes one draw from `draws`.
PracticeShotResult resolve_practice_shot(const Club& club, int aim_offset, double power,
                                         double swing_error, UniformSource& draws);

}  // namespace brivelo

#include "game/shot.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "game/game_state.h"

namespace brivelo {

namespace {

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// Power 0 still gives min_dist, not zero: a 15-55 m wedge at 0.625 goes 15 + 40 * 0.625 = 40 m.
double base_distance(const Club& club, double power) {
  return club.min_dist + (club.max_dist - club.min_dist) * power;
}

double tier_factor(Tier tier) {
  switch (tier) {
    case Tier::mild: return MILD_DIST_MUL;
    case Tier::bad: return BAD_DIST_MUL;
    case Tier::good: break;
  }
  return 1.0;
}

double jitter(UniformSource& draws) { return JITTER_MIN + JITTER_SPAN * draws.next(); }

double lateral_sign(Lateral lateral) {
  return lateral == Lateral::left ? -1.0 : lateral == Lateral::right ? 1.0 : 0.0;
}

// Distance factor and drift (degrees) that the wind gives every shot.
struct WindEffect {
  double factor;
  double drift;
};

// Direction 0 is a pure tailwind, 180 a headwind, and positive angles push right. 20 km/h at 90
// degrees has strength 0.8: drift +8 degrees, factor 1.
WindEffect wind_effect(const Wind& wind) {
  double strength = wind.speed / WIND_REF_KMH;
  return {1.0 + strength * WIND_DIST_EFFECT * std::cos(radians(wind.dir)),
          strength * WIND_DRIFT_DEG * std::sin(radians(wind.dir))};
}

// Distance factor and drift (degrees) that the green gives a putt.
struct GreenEffect {
  double factor = 1.0;
  double drift = 0.0;
};

GreenEffect green_effect(const Club& club, const Hole& hole, GreenSpeed speed, double d0) {
  if (!club.is_putter()) return {};
  GreenSlope slope = hole.slope();
  // Break grows with the intended length, before jitter and other factors: a 9 m putt with an 18 m
  // putter takes half of the 9 degrees.
  double strength = club.max_dist > 0 ? std::min(1.0, d0 / club.max_dist) : 0.0;
  return {GREEN_SLOPE_GRADE_MUL[slope.grade] * GREEN_SPEED_MUL[speed],
          lateral_sign(slope.lateral) * GREEN_SLOPE_LATERAL_DEG * strength};
}

// How far a stroke with base distance d0 travels under `factors` (the product of every distance
// factor and the jitter), from `before` metres, before the 1 m floor. Near the flag on a fast
// green even the gentlest putt can roll more than HOLED_DIST past, so that no putt could drop;
// there every putt is shortened by the gentlest one's excess over the distance to the flag, and
// the gentlest stops at the flag. Every other putt and shot is left as it was.
double travelled(const Club& club, double d0, double factors, double before) {
  const double d = d0 * factors;
  if (!club.is_putter()) return d;
  const double gentlest =
      std::max(MIN_SHOT_DIST, base_distance(club, MIN_SWING_POWER) * factors);
  if (gentlest - before <= HOLED_DIST) return d;
  return d - (gentlest - before);
}

// Where a stroke that travelled to n metres from the flag comes to rest, before penalties.
Lie landing_lie(const Club& club, const Hole& hole, Tier tier, double angle, double n,
                UniformSource& draws) {
  // Returning first keeps putts clear of hazards and of the out-of-bounds draw.
  if (club.is_putter()) return Lie::green;
  bool on_green = n <= hole.green_radius;
  if (tier == Tier::good) return on_green ? Lie::green : Lie::fairway;
  if (tier == Tier::bad) {
    Side side = angle > 0 ? Side::right : Side::left;
    const std::optional<Hazard>& hazard = hole.hazard;
    // Tested before the green radius, so a band starting at 0 m catches a bad shot even beside the
    // flag. Both ends of the band count.
    if (hazard && hazard->side == side && hazard->band_min <= n && n <= hazard->band_max) {
      return hazard->type;
    }
    // The out-of-bounds draw is made only for a shot far enough off line.
    if (std::abs(angle) > OB_MIN_DEG && draws.next() < OB_CHANCE) return Lie::ob;
  }
  return on_green ? Lie::green : Lie::rough;
}

}  // namespace

std::string_view tier_id(Tier tier) {
  switch (tier) {
    case Tier::mild: return "mild";
    case Tier::bad: return "bad";
    case Tier::good: break;
  }
  return "good";
}

Tier tier_for_angle(double angle_deg) {
  double size = std::abs(angle_deg);
  if (size <= GOOD_MAX_DEG) return Tier::good;
  if (size <= MILD_MAX_DEG) return Tier::mild;
  return Tier::bad;
}

double pan_for_angle(double angle_deg) { return std::clamp(angle_deg / FULL_PAN_DEG, -1.0, 1.0); }

PracticeShotResult resolve_practice_shot(const Club& club, int aim_offset, double power,
                                         double swing_error, UniformSource& draws) {
  double d0 = base_distance(club, power);
  double angle = aim_offset + swing_error * club.deviation;
  Tier tier = tier_for_angle(angle);
  double dist = std::max(MIN_SHOT_DIST, d0 * (tier_factor(tier) * jitter(draws)));
  return {&club, dist, tier, pan_for_angle(angle)};
}

ShotResult GameState::resolve_shot(double power, double swing_error) {
  if (club == nullptr) throw std::logic_error("resolve_shot: no hole has been set up");
  const Hole& current = hole();
  const Club& played = *club;
  const double before = distance_remaining;
  const Lie lie_before = lie;
  const bool tee_shot = strokes_this_hole == 0;

  const double d0 = base_distance(played, power);
  const GreenEffect green = green_effect(played, current, weather.green_speed, d0);
  const double rain_factor = weather.rain ? RAIN_DIST_MUL : 1.0;
  const WindEffect blow = wind_effect(wind);
  const double angle = aim_offset + swing_error * played.deviation + blow.drift + green.drift;
  const Tier tier = tier_for_angle(angle);
  // In a round the putter loses no distance to a crooked stroke.
  const double crooked = played.is_putter() ? 1.0 : tier_factor(tier);
  const double factors = blow.factor * green.factor * rain_factor * crooked * jitter(*_draws);
  const double dist = std::max(MIN_SHOT_DIST, travelled(played, d0, factors, before));
  const double n = dist >= before ? dist - before : before - dist;

  ShotResult result;
  result.club = &played;
  result.dist = dist;
  result.tier = tier;
  result.pan = pan_for_angle(angle);

  const Lie landed = landing_lie(played, current, tier, angle, n, *_draws);
  int strokes = 1;
  double next_distance = n;
  Lie next_lie = landed;
  if (landed == Lie::water) {
    strokes = 2;  // one penalty stroke; dropped in the rough where it was struck from
    next_distance = before;
    next_lie = Lie::rough;
    result.penalty_stroke = result.landed_in_water = true;
    fell_in_water = true;
  } else if (landed == Lie::ob) {
    strokes = 2;  // stroke and distance: played again from where it was struck
    next_distance = before;
    next_lie = lie_before;
    result.ob_penalty = true;
  }

  strokes_this_hole += strokes;
  total_strokes += strokes;
  distance_remaining = next_distance;
  lie = next_lie;

  if (tee_shot && current.par >= 4) {
    ++fairways_attempted;
    if (lie == Lie::fairway || lie == Lie::green) ++fairways_hit;
  }
  if (played.is_putter()) ++total_putts;
  if (lie == Lie::green && !_gir_evaluated) {
    _gir_evaluated = true;
    if (strokes_this_hole <= current.par - 2) ++greens_in_regulation;
  }

  result.holed = lie == Lie::green && distance_remaining <= HOLED_DIST &&
                 !result.penalty_stroke && !result.ob_penalty;
  result.new_lie = lie;
  if (!result.holed) {
    club = &suggest_club(lie, distance_remaining);
    aim_offset = 0;
  }
  return result;
}

}  // namespace brivelo

/*
 * Sets up and scores the holes of one round. The constructors chain until course and weather are
 * known, then setup_hole resets the per-hole fields, the club and aim controls adjust them, and
 * complete_hole records the strokes before the next setup_hole clears them. Random values are
 * taken from the source in a fixed order: rain, then green speed, and for a hole's wind the speed
 * before the direction.
 */
#include "game/game_state.h"

#include <algorithm>
#include <stdexcept>

#include "game/describe.h"
#include "game/text.h"

namespace brivelo {

namespace {

// Green speeds by weight 25 : 50 : 25, on a draw scaled to 0..100.
constexpr double RAPIDOS_BELOW = 25.0;
// Cumulative bound: 25 for rapidos plus 50 for normales; the rest up to 100 is lentos.
constexpr double NORMALES_BELOW = 75.0;

}  // namespace

Weather draw_weather(UniformSource& draws) {
  Weather weather;
  weather.rain = draws.next() < RAIN_CHANCE;
  // A draw of 0.25 scales to 25.0, which is not below the first bound, so it gives normales.
  double speed_draw = 100.0 * draws.next();
  weather.green_speed = speed_draw < RAPIDOS_BELOW    ? GreenSpeed::rapidos
                        : speed_draw < NORMALES_BELOW ? GreenSpeed::normales
                                                      : GreenSpeed::lentos;
  return weather;
}

Wind draw_wind(UniformSource& draws, const Course& course) {
  Wind wind;
  // Rounding halves to even makes the extremes half as likely as the other whole values.
  wind.speed = round_half_even(draws.next() * course.wind_max);
  wind.dir = round_half_even(draws.next() * 360.0 - 180.0);
  return wind;
}

GameState::GameState(UniformSource& draws) : GameState(draws, COURSES.front()) {}

GameState::GameState(UniformSource& draws, const Course& course)
    : GameState(draws, course, draw_weather(draws)) {}

GameState::GameState(UniformSource& draws, const Course& course, const Weather& round_weather)
    : course(&course), holes(course.holes), weather(round_weather), _draws(&draws) {}

void GameState::setup_hole(int index) {
  // Checked before the wind is drawn, so that a refused index takes nothing from the source.
  _check_hole_index(index);
  setup_hole(index, draw_wind(*_draws, *course));
}

void GameState::setup_hole(int index, const Wind& hole_wind) {
  _check_hole_index(index);
  hole_index = index;
  distance_remaining = static_cast<double>(hole().length);
  lie = Lie::tee;
  strokes_this_hole = 0;
  aim_offset = 0;
  _gir_evaluated = false;
  wind = hole_wind;
  // Needs the lie and distance set above, as the suggestion is made from them.
  club = &suggest_club(lie, distance_remaining);
}

void GameState::_check_hole_index(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= holes.size()) {
    throw std::out_of_range("setup_hole: no hole at this index");
  }
}

std::pair<const Club*, bool> GameState::cycle_club() {
  std::vector<const Club*> allowed = get_allowed_clubs(lie);
  if (allowed.size() <= 1) return {allowed.empty() ? nullptr : allowed.front(), false};
  auto current = std::find_if(allowed.begin(), allowed.end(), [&](const Club* candidate) {
    return club != nullptr && candidate->id == club->id;
  });
  // A club not among the allowed ones (or none) counts as standing before the first.
  if (current == allowed.end()) {
    club = allowed.front();
  } else {
    ++current;
    club = current == allowed.end() ? allowed.front() : *current;
  }
  return {club, true};
}

int GameState::adjust_aim(int delta) {
  // Widened before adding: 40 + INT_MAX would overflow an int. The clamp then brings the sum back
  // in range.
  long long aim = static_cast<long long>(aim_offset) + delta;
  aim_offset = static_cast<int>(std::clamp<long long>(aim, -AIM_LIMIT_DEG, AIM_LIMIT_DEG));
  return aim_offset;
}

std::string GameState::complete_hole() {
  const Hole& current = hole();
  std::string name(score_name(strokes_this_hole, current.par));
  // Each call appends an entry, so call it once per hole, before setup_hole zeroes the strokes.
  scorecard.push_back({current.number, current.par, strokes_this_hole, name});
  return name;
}

UnderPar under_par(int strokes, int par) {
  const long long diff = static_cast<long long>(strokes) - par;
  if (diff <= -2) return UnderPar::eagle_or_better;
  if (diff == -1) return UnderPar::birdie;
  return UnderPar::none;
}

}  // namespace brivelo

// GameState: the state of one round of golf, its hole set-up, club and aim controls, hole
// scoring and shot resolution. Created and used on the UI thread only; needs no locking.
//
// Every random draw (the round's weather, each hole's wind, each shot's jitter and
// out-of-bounds chance) comes from the UniformSource passed to the constructor by reference;
// the source must outlive the state (the window owns one for the whole run).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/clubs.h"
#include "game/courses.h"
#include "game/lies.h"
#include "game/random.h"
#include "game/shot.h"
#include "game/weather.h"

namespace brivelo {

struct ScorecardEntry {
  int hole = 0;     // the hole's number
  int par = 0;
  int strokes = 0;  // penalty strokes included
  std::string name; // score name, e.g. "Birdie"
};

inline constexpr int AIM_LIMIT_DEG = 45;    // the aim stays within -45..45 degrees
inline constexpr double RAIN_CHANCE = 0.3;  // 30 % of rounds are rainy

// How far under par a hole's score is, as the game rewards it: a birdie (one under), an eagle
// or better (two or more under), or neither (par or over).
enum class UnderPar : std::uint8_t { none, birdie, eagle_or_better };
UnderPar under_par(int strokes, int par);

// The round's weather: rain with RAIN_CHANCE, greens rapidos : normales : lentos by 25 : 50 : 25
// (two draws).
Weather draw_weather(UniformSource& draws);
// A hole's wind on this course: speed 0..wind_max km/h, direction -180..180 (two draws).
Wind draw_wind(UniformSource& draws, const Course& course);

class GameState {
 public:
  // A round on the first course (campo_verde). Draws the weather; sets up no hole.
  explicit GameState(UniformSource& draws);
  // A round on `course` (which must outlive the state; the COURSES rows do). Draws the weather.
  GameState(UniformSource& draws, const Course& course);
  // A round on `course` under a weather drawn elsewhere (shared by several players): no draw.
  GameState(UniformSource& draws, const Course& course, const Weather& round_weather);

  const Course* course;            // never null
  std::span<const Hole> holes;     // the course's six holes, in playing order
  int hole_index = 0;              // 0..5
  double distance_remaining = 0.0; // metres to the flag along the line of play, never negative
  Lie lie = Lie::tee;              // always tee, fairway, rough, bunker or green
  int strokes_this_hole = 0;       // penalty strokes included
  int total_strokes = 0;           // penalty strokes included
  const Club* club = nullptr;      // selected club; null until the first setup_hole
  int aim_offset = 0;              // degrees, -45..45, positive to the right
  Wind wind;                       // the current hole's wind
  std::vector<ScorecardEntry> scorecard;  // one entry per completed hole
  Weather weather;                 // drawn by the constructor, fixed for the round
  int fairways_hit = 0;            // par-4/5 tee shots that ended on the fairway or green
  int fairways_attempted = 0;      // par-4/5 tee shots
  int greens_in_regulation = 0;    // holes whose green was first reached in par - 2 or fewer
  int total_putts = 0;             // strokes played with the putter
  bool fell_in_water = false;      // any shot of the round ended in water

  // The current hole (holes[hole_index]).
  const Hole& hole() const { return holes[static_cast<std::size_t>(hole_index)]; }
  // Whether the green-in-regulation test was already made on the current hole.
  bool gir_evaluated() const { return _gir_evaluated; }

  // Makes hole `index` current: full length, tee lie, no strokes, aim 0, a new wind (two
  // draws) and the suggested club. Throws std::out_of_range for an index outside 0..5
  // (nothing changes then).
  void setup_hole(int index);
  // The same with a wind drawn elsewhere (shared by several players): no draw.
  void setup_hole(int index, const Wind& hole_wind);

  // Selects the next club allowed from the lie, wrapping. Returns the club now selected and
  // whether it changed; with at most one allowed club nothing changes (null when none).
  // A selected club that is not allowed from the lie (or none) moves to the first allowed one.
  std::pair<const Club*, bool> cycle_club();

  // Adds delta degrees to the aim, limited to -45..45; returns the new aim.
  int adjust_aim(int delta);
  void reset_aim() { aim_offset = 0; }

  // Scores the current hole: appends its ScorecardEntry and returns the score name.
  // The hole index advances only through setup_hole.
  std::string complete_hole();

  // Plays one stroke with the selected club from the current position (power 0..1, swing
  // error -1..1) and updates strokes, lie, distance, statistics and, unless holed, the club
  // and aim. Takes one draw, two when a bad shot may go out of bounds. From nearer the flag
  // than even the gentlest putt could stop within HOLED_DIST of it, the gentlest putt drops
  // (see docs/rules.md).
  // Throws std::logic_error when no club is selected (no hole was set up); nothing changes then.
  ShotResult resolve_shot(double power, double swing_error);

 private:
  void _check_hole_index(int index) const;  // throws std::out_of_range outside 0..5

  UniformSource* _draws;  // never null
  bool _gir_evaluated = false;
};

}  // namespace brivelo

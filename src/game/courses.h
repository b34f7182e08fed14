// The three courses with their six holes each, and the lookups over them: which courses a
// player has unlocked and finding a course by its identifier.
// Constant data and pure functions; called from the UI thread (and from tests).
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/lies.h"

namespace brivelo {

enum class Side : unsigned char { left, right };
enum class Lateral : unsigned char { left, right, none };  // side towards which putts break
enum class Grade : unsigned char { up, down, flat };       // uphill putts are shorter

struct Hazard {
  Lie type;      // Lie::water or Lie::bunker; a ball that ends in it takes this lie
  Side side;     // side of the line of play
  int band_min;  // metres to the flag, both ends included; a band from 0 lies beside the green
  int band_max;
};

struct GreenSlope {
  Lateral lateral = Lateral::none;
  Grade grade = Grade::flat;
};

struct Hole {
  int number;        // 1 to 6, its position in the course plus one
  int par;           // 3, 4 or 5
  int length;        // metres from the tee to the flag
  int green_radius;  // metres; a ball this close to the flag or closer lies on the green
  std::optional<Hazard> hazard;
  std::optional<GreenSlope> green_slope;  // absent counts as none / flat

  // The slope, or none / flat when the hole has none.
  GreenSlope slope() const { return green_slope.value_or(GreenSlope{}); }
};

inline constexpr std::size_t HOLES_PER_COURSE = 6;

struct Course {
  std::string_view id;           // stable key stored in the round history (course_id)
  std::string_view name;         // Spanish name, spoken and shown
  std::string_view description;  // one Spanish sentence, spoken when offered or unlocked
  int wind_max;                  // km/h, upper bound of each hole's wind speed
  std::array<Hole, HOLES_PER_COURSE> holes;  // in playing order

  int total_par() const;
};

// The courses in unlocking order; the first is the default course of a round.
extern const std::array<Course, 3> COURSES;

// The unlocked courses, a leading run of COURSES that always holds the first one: a course is
// unlocked when the course before it is unlocked and has a finished round among course_ids.
// course_ids are the course_id values of the stored rounds, in any order; an absent or
// unknown identifier unlocks nothing. Never fails.
std::vector<const Course*> get_unlocked_courses(std::span<const std::optional<std::string>> course_ids);

// The course with this identifier; the first course for an absent or unknown identifier.
const Course& get_course_by_id(std::optional<std::string_view> course_id);

}  // namespace brivelo

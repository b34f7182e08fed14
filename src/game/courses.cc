/*
 * Holds the constant course table and answers questions about it. Table order carries meaning: it
 * is the unlocking order, and the first row is the fallback when an identifier matches nothing.
 * Both lookups hand out the address of a table row rather than a copy, so results stay valid for
 * the whole run and can be compared by address.
 */
#include "game/courses.h"

#include <algorithm>
#include <numeric>

namespace brivelo {

namespace {

using enum Lie;
using enum Side;
using L = Lateral;
using G = Grade;

// Wraps the slope so that table rows always carry one: a flat green is a present none/flat value,
// not an absent optional.
constexpr Hole hole(int number, int par, int length, int green_radius,
                    std::optional<Hazard> hazard, Lateral lateral, Grade grade) {
  return Hole{number, par, length, green_radius, hazard, GreenSlope{lateral, grade}};
}

}  // namespace

// The extern declaration in the header gives this constexpr table external linkage; without it a
// namespace-scope constant would be private to this file.
constexpr std::array<Course, 3> COURSES{{
    {"campo_verde", "Campo Verde", "Un campo tranquilo y parejo, ideal para aprender.", 24,
     {{
         hole(1, 4, 320, 18, Hazard{bunker, right, 0, 30}, L::right, G::flat),
         hole(2, 3, 150, 15, Hazard{water, left, 0, 25}, L::none, G::down),
         hole(3, 5, 480, 20, Hazard{water, right, 180, 230}, L::left, G::up),
         hole(4, 4, 355, 18, Hazard{bunker, left, 0, 25}, L::none, G::flat),
         hole(5, 3, 170, 15, Hazard{water, right, 0, 20}, L::right, G::down),
         hole(6, 4, 300, 16, std::nullopt, L::left, G::flat),
     }}},
    {"costa_brava", "Costa Brava",
     "Un campo costero con más viento y varios hoyos bordeando el agua.", 32,
     {{
         hole(1, 4, 300, 17, Hazard{water, right, 0, 25}, L::left, G::down),
         hole(2, 3, 160, 15, Hazard{water, left, 0, 40}, L::right, G::up),
         hole(3, 5, 500, 19, Hazard{water, left, 250, 300}, L::none, G::down),
         hole(4, 4, 340, 17, Hazard{water, right, 0, 20}, L::left, G::flat),
         hole(5, 3, 145, 15, Hazard{water, left, 0, 30}, L::right, G::down),
         hole(6, 4, 310, 17, Hazard{bunker, right, 0, 15}, L::none, G::up),
     }}},
    {"sierra_alta", "Sierra Alta", "Un campo de montaña, angosto y con bunkers exigentes.", 28,
     {{
         hole(1, 4, 330, 14, Hazard{bunker, left, 0, 25}, L::right, G::up),
         hole(2, 3, 155, 13, Hazard{bunker, right, 0, 30}, L::left, G::down),
         hole(3, 5, 460, 15, Hazard{bunker, left, 180, 220}, L::right, G::down),
         hole(4, 4, 365, 14, Hazard{bunker, right, 0, 30}, L::none, G::up),
         hole(5, 3, 175, 13, Hazard{water, left, 0, 20}, L::left, G::up),
         hole(6, 4, 320, 14, Hazard{bunker, left, 0, 20}, L::right, G::flat),
     }}},
}};

int Course::total_par() const {
  return std::accumulate(holes.begin(), holes.end(), 0,
                         [](int sum, const Hole& h) { return sum + h.par; });
}

std::vector<const Course*> get_unlocked_courses(
    std::span<const std::optional<std::string>> course_ids) {
  // An absent optional compares unequal to any identifier, so it needs no test of its own; the
  // match is exact, including case.
  auto has_round_on = [&](const Course& course) {
    return std::any_of(course_ids.begin(), course_ids.end(),
                       [&](const std::optional<std::string>& id) { return id == course.id; });
  };
  std::vector<const Course*> unlocked{&COURSES.front()};
  for (std::size_t next = 1; next < COURSES.size(); ++next) {
    // Stops at the first gap, so rounds on later courses cannot skip one: with rounds on
    // costa_brava alone, the result is still just campo_verde.
    if (!has_round_on(COURSES[next - 1])) break;
    unlocked.push_back(&COURSES[next]);
  }
  return unlocked;
}

const Course& get_course_by_id(std::optional<std::string_view> course_id) {
  if (course_id) {
    for (const Course& course : COURSES) {
      if (course.id == *course_id) return course;
    }
  }
  return COURSES.front();
}

}  // namespace brivelo

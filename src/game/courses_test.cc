/*
 * Checks the course table against a second, hand-written copy of its values, then the two lookups
 * and the default slope. A change to a course therefore has to be made in both places. Lookup
 * results are compared by address as well as by identifier, which fixes the promise that callers
 * receive the table's own rows.
 */
#include "game/courses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brivelo {
namespace {

// One expected hole, kept flat so the tables below read like the source data; the hazard is text
// and is compared through lie_id.
struct HoleRow {
  int number, par, length, radius;
  const char* hazard;  // "water", "bunker" or "" for none
  Side side;
  int band_min, band_max;
  Lateral lateral;
  Grade grade;
};

using enum Side;
using L = Lateral;
using G = Grade;

// Compares one course with its expected rows in playing order. It must return void because the
// ASSERT macros leave the function with a plain return.
void expect_holes(const Course& course, const std::vector<HoleRow>& rows) {
  // Equal sizes are required before the loop, which indexes course.holes by the row count.
  ASSERT_EQ(course.holes.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Hole& hole = course.holes[i];
    const HoleRow& row = rows[i];
    // Adds the course and hole to each failure message below; otherwise a failure inside this
    // shared helper would not tell which row was wrong.
    SCOPED_TRACE(std::string(course.id) + " hole " + std::to_string(row.number));
    // Ties the number to the position as well as to the row, so index 0 must be hole 1.
    EXPECT_EQ(hole.number, static_cast<int>(i) + 1);
    EXPECT_EQ(hole.number, row.number);
    EXPECT_EQ(hole.par, row.par);
    EXPECT_EQ(hole.length, row.length);
    EXPECT_EQ(hole.green_radius, row.radius);
    // For a row without a hazard the side and band columns are mere fillers and are not compared.
    if (std::string(row.hazard).empty()) {
      EXPECT_FALSE(hole.hazard.has_value());
    } else {
      // An assertion rather than an expectation, since the next lines dereference the optional.
      ASSERT_TRUE(hole.hazard.has_value());
      EXPECT_EQ(lie_id(hole.hazard->type), row.hazard);
      EXPECT_EQ(hole.hazard->side, row.side);
      EXPECT_EQ(hole.hazard->band_min, row.band_min);
      EXPECT_EQ(hole.hazard->band_max, row.band_max);
    }
    // Requires a stored slope even on flat greens, which is stricter than what slope() needs.
    ASSERT_TRUE(hole.green_slope.has_value());
    EXPECT_EQ(hole.green_slope->lateral, row.lateral);
    EXPECT_EQ(hole.green_slope->grade, row.grade);
  }
}

TEST(Courses, HeaderRows) {
  ASSERT_EQ(COURSES.size(), 3u);
  EXPECT_EQ(COURSES[0].id, "campo_verde");
  EXPECT_EQ(COURSES[0].name, "Campo Verde");
  EXPECT_EQ(COURSES[0].wind_max, 24);
  EXPECT_EQ(COURSES[0].description, "Un campo tranquilo y parejo, ideal para aprender.");
  EXPECT_EQ(COURSES[1].id, "costa_brava");
  EXPECT_EQ(COURSES[1].name, "Costa Brava");
  EXPECT_EQ(COURSES[1].wind_max, 32);
  EXPECT_EQ(COURSES[1].description,
            "Un campo costero con más viento y varios hoyos bordeando el agua.");
  EXPECT_EQ(COURSES[2].id, "sierra_alta");
  EXPECT_EQ(COURSES[2].name, "Sierra Alta");
  EXPECT_EQ(COURSES[2].wind_max, 28);
  EXPECT_EQ(COURSES[2].description, "Un campo de montaña, angosto y con bunkers exigentes.");
  // Each course adds up to the same par; campo_verde, for example, gives 4 + 3 + 5 + 4 + 3 + 4 =
  // 23.
  for (const Course& course : COURSES) EXPECT_EQ(course.total_par(), 23) << course.id;
}

TEST(Courses, CampoVerdeHoles) {
  expect_holes(COURSES[0], {
                               {1, 4, 320, 18, "bunker", right, 0, 30, L::right, G::flat},
                               {2, 3, 150, 15, "water", left, 0, 25, L::none, G::down},
                               {3, 5, 480, 20, "water", right, 180, 230, L::left, G::up},
                               {4, 4, 355, 18, "bunker", left, 0, 25, L::none, G::flat},
                               {5, 3, 170, 15, "water", right, 0, 20, L::right, G::down},
                               {6, 4, 300, 16, "", left, 0, 0, L::left, G::flat},
                           });
}

TEST(Courses, CostaBravaHoles) {
  expect_holes(COURSES[1], {
                               {1, 4, 300, 17, "water", right, 0, 25, L::left, G::down},
                               {2, 3, 160, 15, "water", left, 0, 40, L::right, G::up},
                               {3, 5, 500, 19, "water", left, 250, 300, L::none, G::down},
                               {4, 4, 340, 17, "water", right, 0, 20, L::left, G::flat},
                               {5, 3, 145, 15, "water", left, 0, 30, L::right, G::down},
                               {6, 4, 310, 17, "bunker", right, 0, 15, L::none, G::up},
                           });
}

TEST(Courses, SierraAltaHoles) {
  expect_holes(COURSES[2], {
                               {1, 4, 330, 14, "bunker", left, 0, 25, L::right, G::up},
                               {2, 3, 155, 13, "bunker", right, 0, 30, L::left, G::down},
                               {3, 5, 460, 15, "bunker", left, 180, 220, L::right, G::down},
                               {4, 4, 365, 14, "bunker", right, 0, 30, L::none, G::up},
                               {5, 3, 175, 13, "water", left, 0, 20, L::left, G::up},
                               {6, 4, 320, 14, "bunker", left, 0, 20, L::right, G::flat},
                           });
}

// Reduces the returned pointers to identifiers, so that a failed comparison prints readable names
// instead of addresses.
std::vector<std::string> unlocked(std::vector<std::optional<std::string>> ids) {
  std::vector<std::string> out;
  for (const Course* course : get_unlocked_courses(ids)) out.emplace_back(course->id);
  return out;
}

TEST(Unlocking, ChainFromTheFirstCourse) {
  using V = std::vector<std::string>;
  using O = std::optional<std::string>;
  const V first{"campo_verde"};
  const V two{"campo_verde", "costa_brava"};
  const V all{"campo_verde", "costa_brava", "sierra_alta"};
  struct Case {
    std::vector<O> ids;
    V expected;
  };
  // Covers the chain rule: order and duplicates do not matter, but a gap does. Rounds on
  // campo_verde and sierra_alta give two courses, because costa_brava, the link to the third, has
  // no round. Absent, unknown or differently capitalised identifiers unlock nothing and do not
  // disturb valid ones beside them.
  const Case cases[] = {
      {{}, first},
      {{O{"costa_brava"}, O{"costa_brava"}}, first},
      {{O{"sierra_alta"}}, first},
      {{O{"campo_verde"}}, two},
      {{O{"costa_brava"}, O{"campo_verde"}}, all},
      {{O{"campo_verde"}, O{"campo_verde"}, O{"sierra_alta"}}, two},
      {{O{"campo_verde"}, O{"costa_brava"}, O{"sierra_alta"}}, all},
      {{std::nullopt, O{""}, O{"Campo_Verde"}, O{"pampa"}}, first},
      {{std::nullopt, O{"campo_verde"}}, two},
  };
  for (const Case& c : cases) EXPECT_EQ(unlocked(c.ids), c.expected);
}

// Comparing addresses proves that the pointers lead into COURSES and not to copies that could
// dangle.
TEST(Unlocking, ResultPointsIntoTheTable) {
  std::vector<std::optional<std::string>> ids{"campo_verde"};
  auto courses = get_unlocked_courses(ids);
  ASSERT_EQ(courses.size(), 2u);
  EXPECT_EQ(courses[0], &COURSES[0]);
  EXPECT_EQ(courses[1], &COURSES[1]);
}

// Unknown and absent identifiers both give the first course, so callers get a usable reference
// without checking.
TEST(CourseById, KnownUnknownAndAbsent) {
  EXPECT_EQ(&get_course_by_id("costa_brava"), &COURSES[1]);
  EXPECT_EQ(&get_course_by_id("sierra_alta"), &COURSES[2]);
  EXPECT_EQ(&get_course_by_id("campo_verde"), &COURSES[0]);
  EXPECT_EQ(&get_course_by_id("pampa"), &COURSES[0]);
  EXPECT_EQ(&get_course_by_id(""), &COURSES[0]);
  EXPECT_EQ(&get_course_by_id(std::nullopt), &COURSES[0]);
  // A std::string converts to the optional string_view parameter; the result refers to the table,
  // not to this string.
  std::string owned = "sierra_alta";
  EXPECT_EQ(&get_course_by_id(owned), &COURSES[2]);
}

// Built by hand because the table's own holes always have a slope, so the fallback in slope()
// would otherwise go untested.
TEST(Hole, MissingSlopeCountsAsFlat) {
  Hole hole{1, 4, 300, 16, std::nullopt, std::nullopt};
  EXPECT_EQ(hole.slope().lateral, Lateral::none);
  EXPECT_EQ(hole.slope().grade, Grade::flat);
}

}  // namespace
}  // namespace brivelo

/*
 * Pins the club table value by value, then checks the lie filter, the suggestion and the lie names
 * built around it. The expected values are written out again here on purpose, so an edit to the
 * table fails until it is repeated in the test. Clubs are compared by display name or id, and by
 * address where the lookup must return the table's own entry.
 */
#include "game/clubs.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

namespace brivelo {
namespace {

// Copies the names into strings so that a failed comparison prints readable lists. The order is
// kept, which makes the comparisons below check cycling order as well as membership.
std::vector<std::string> names(const std::vector<const Club*>& clubs) {
  std::vector<std::string> out;
  for (const Club* club : clubs) out.emplace_back(club->name);
  return out;
}

TEST(Clubs, TableRowsInOrder) {
  ASSERT_EQ(CLUBS.size(), 6u);
  const Club& wedge = CLUBS[4];
  EXPECT_EQ(wedge.id, "wedge");
  EXPECT_EQ(wedge.name, "Approach");
  EXPECT_EQ(wedge.sound, "swing_chip");
  EXPECT_EQ(wedge.min_dist, 15);
  EXPECT_EQ(wedge.max_dist, 55);
  EXPECT_EQ(wedge.deviation, 6);
  EXPECT_DOUBLE_EQ(wedge.max_charge, 1.0);
  EXPECT_DOUBLE_EQ(wedge.period, 0.95);

  // These arrays run parallel to CLUBS: entry i of each belongs to club i, so a reordered table
  // fails too.
  const char* ids[] = {"driver", "wood3", "iron", "short_iron", "wedge", "putter"};
  const char* sounds[] = {"swing_driver", "swing_wood3", "swing_iron", "swing_short_iron",
                          "swing_chip", "swing_putt"};
  const int min_dist[] = {190, 150, 90, 50, 15, 0};
  const int max_dist[] = {230, 195, 160, 95, 55, 18};
  const int deviation[] = {22, 16, 12, 9, 6, 3};
  const double max_charge[] = {1.8, 1.6, 1.4, 1.2, 1.0, 0.8};
  const double period[] = {0.55, 0.65, 0.75, 0.85, 0.95, 1.3};
  std::set<int> reaches;
  for (std::size_t i = 0; i < CLUBS.size(); ++i) {
    EXPECT_EQ(CLUBS[i].id, ids[i]);
    EXPECT_EQ(CLUBS[i].sound, sounds[i]);
    EXPECT_EQ(CLUBS[i].min_dist, min_dist[i]);
    EXPECT_EQ(CLUBS[i].max_dist, max_dist[i]);
    EXPECT_EQ(CLUBS[i].deviation, deviation[i]);
    EXPECT_DOUBLE_EQ(CLUBS[i].max_charge, max_charge[i]);
    EXPECT_DOUBLE_EQ(CLUBS[i].period, period[i]);
    reaches.insert(CLUBS[i].max_dist);
    EXPECT_EQ(CLUBS[i].is_putter(), i == 5);
  }
  // A set drops duplicates, so equal sizes mean that no two clubs share a reach and the suggestion
  // never has to break a tie.
  EXPECT_EQ(reaches.size(), CLUBS.size());
  EXPECT_EQ(find_club("short_iron"), &CLUBS[3]);
  // Part of the wedge's sound name, but not an id.
  EXPECT_EQ(find_club("chip"), nullptr);
}

TEST(AllowedClubs, PerLieInCyclingOrder) {
  using V = std::vector<std::string>;
  EXPECT_EQ(names(get_allowed_clubs(Lie::tee)),
            (V{"Driver", "Madera 3", "Hierro", "Hierro corto", "Approach"}));
  EXPECT_EQ(names(get_allowed_clubs(Lie::fairway)),
            (V{"Madera 3", "Hierro", "Hierro corto", "Approach"}));
  EXPECT_EQ(names(get_allowed_clubs(Lie::rough)), (V{"Hierro", "Hierro corto", "Approach"}));
  EXPECT_EQ(names(get_allowed_clubs(Lie::bunker)), (V{"Hierro corto", "Approach"}));
  EXPECT_EQ(names(get_allowed_clubs(Lie::green)), (V{"Putter"}));
  EXPECT_TRUE(get_allowed_clubs(Lie::water).empty());
  EXPECT_TRUE(get_allowed_clubs(Lie::ob).empty());
}

TEST(AllowedClubs, ByIdentifierText) {
  EXPECT_EQ(get_allowed_clubs("bunker").size(), 2u);
  EXPECT_EQ(get_allowed_clubs("green").front()->id, "putter");
  EXPECT_TRUE(get_allowed_clubs("ob").empty());
  // Matching is case-sensitive, so this is an unknown identifier and not the green.
  EXPECT_TRUE(get_allowed_clubs("Green").empty());
  EXPECT_TRUE(get_allowed_clubs("lago").empty());
}

TEST(SuggestClub, ShortestReachingElseLongest) {
  struct Case {
    Lie lie;
    double distance;
    const char* expected;
  };
  // Cases sit on both sides of a reach: 160 still gets the iron, 160.5 needs wood3. Others lie
  // beyond every allowed club: 250 from the fairway gives wood3, since the driver is not allowed
  // there, and 40 on the green gives the putter despite its reach of 18.
  const Case cases[] = {
      {Lie::tee, 150, "iron"},         {Lie::tee, 160, "iron"},
      {Lie::tee, 160.5, "wood3"},      {Lie::tee, 230, "driver"},
      {Lie::tee, 480, "driver"},       {Lie::tee, 55, "wedge"},
      {Lie::tee, 55.5, "short_iron"},  {Lie::tee, 0.0, "wedge"},
      {Lie::tee, 195, "wood3"},        {Lie::tee, 195.1, "driver"},
      {Lie::fairway, 250, "wood3"},    {Lie::fairway, 90, "short_iron"},
      {Lie::rough, 161, "iron"},       {Lie::rough, 95, "short_iron"},
      {Lie::bunker, 0.3, "wedge"},     {Lie::bunker, 120, "short_iron"},
      {Lie::green, 40, "putter"},      {Lie::green, 0.6, "putter"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(suggest_club(c.lie, c.distance).id, c.expected)
        << lie_id(c.lie) << " at " << c.distance;
  }
}

TEST(SuggestClub, LieWithoutClubsIsRefused) {
  // The distance is within reach of several clubs, so the lie alone causes the throw.
  EXPECT_THROW(suggest_club(Lie::water, 10), std::invalid_argument);
  EXPECT_THROW(suggest_club(Lie::ob, 10), std::invalid_argument);
}

TEST(Lies, IdentifiersAndNames) {
  struct Case {
    Lie lie;
    const char* id;
    const char* name;
  };
  const Case cases[] = {
      {Lie::tee, "tee", "Tee de salida"},   {Lie::fairway, "fairway", "Calle"},
      {Lie::rough, "rough", "Rough"},       {Lie::bunker, "bunker", "Bunker de arena"},
      {Lie::green, "green", "Green"},       {Lie::water, "water", "Agua"},
      {Lie::ob, "ob", "Fuera de límites"},
  };
  ASSERT_EQ(LIE_NAMES.size(), 7u);
  for (const Case& c : cases) {
    EXPECT_EQ(lie_id(c.lie), c.id);
    EXPECT_EQ(lie_name(c.lie), c.name);
    EXPECT_EQ(parse_lie(c.id), c.lie);
    // The table is indexed by the enum's numeric value, so its rows must stay in enumerator order.
    EXPECT_EQ(LIE_NAMES[static_cast<std::size_t>(c.lie)].lie, c.lie);
  }
  EXPECT_EQ(parse_lie("OB"), std::nullopt);
  EXPECT_EQ(parse_lie(""), std::nullopt);
}

}  // namespace
}  // namespace brivelo

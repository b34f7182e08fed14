/*
 * Holds the club table and answers lookups by scanning it from front to back. The queries hand out
 * pointers or references into that constant table, so callers own nothing and can compare clubs by
 * address. The suggestion works on the list of allowed clubs, so a lie rule changed in the table
 * reaches it too.
 */
#include "game/clubs.h"

#include <stdexcept>

namespace brivelo {

namespace {
using enum Lie;
}  // namespace

constexpr std::array<Club, 6> CLUBS{{
    {"driver", "Driver", 190, 230, "swing_driver", 22, 1.8, 0.55, {tee}},
    {"wood3", "Madera 3", 150, 195, "swing_wood3", 16, 1.6, 0.65, {tee, fairway}},
    {"iron", "Hierro", 90, 160, "swing_iron", 12, 1.4, 0.75, {tee, rough, fairway}},
    {"short_iron", "Hierro corto", 50, 95, "swing_short_iron", 9, 1.2, 0.85,
     {tee, rough, bunker, fairway}},
    {"wedge", "Approach", 15, 55, "swing_chip", 6, 1.0, 0.95, {tee, rough, bunker, fairway}},
    {"putter", "Putter", 0, 18, "swing_putt", 3, 0.8, 1.3, {green}},
}};

const Club* find_club(std::string_view id) {
  for (const Club& club : CLUBS) {
    if (club.id == id) return &club;
  }
  return nullptr;
}

std::vector<const Club*> get_allowed_clubs(Lie lie) {
  std::vector<const Club*> allowed;
  for (const Club& club : CLUBS) {
    if (club.allowed_lies.contains(lie)) allowed.push_back(&club);
  }
  return allowed;
}

std::vector<const Club*> get_allowed_clubs(std::string_view lie_id) {
  std::optional<Lie> lie = parse_lie(lie_id);
  return lie ? get_allowed_clubs(*lie) : std::vector<const Club*>{};
}

const Club& suggest_club(Lie lie, double distance) {
  const Club* shortest_reaching = nullptr;
  const Club* longest = nullptr;
  // Strict comparisons keep the earlier club in CLUBS order on equal reach.
  for (const Club* club : get_allowed_clubs(lie)) {
    // From the tee at 160.5 m, driver (230) is taken first, wood3 (195) then replaces it, and iron
    // (160) falls short.
    if (club->max_dist >= distance &&
        (shortest_reaching == nullptr || club->max_dist < shortest_reaching->max_dist)) {
      shortest_reaching = club;
    }
    // Tracked whatever the distance, as the fallback when no club reaches.
    if (longest == nullptr || club->max_dist > longest->max_dist) longest = club;
  }
  if (shortest_reaching != nullptr) return *shortest_reaching;
  if (longest != nullptr) return *longest;
  throw std::invalid_argument("suggest_club: no club may be played from this lie");
}

}  // namespace brivelo

// The bag: the six clubs, which clubs may be played from which lie, and the club suggestion.
// Constant data and pure functions; called from the UI thread (and from tests).
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "game/lies.h"

namespace brivelo {

struct Club {
  std::string_view id;     // stable key: driver, wood3, iron, short_iron, wedge, putter
  std::string_view name;   // Spanish name, spoken and shown unchanged
  int min_dist;            // metres carried at zero power
  int max_dist;            // metres carried at full power; the club's reach for suggest_club
  std::string_view sound;  // swing sound name (a key of the sound table), e.g. "swing_driver"
  int deviation;           // degrees added to the direction by a swing error of +-1
  double max_charge;       // seconds for the power tone to climb from zero to full power
  double period;           // seconds of one full side-to-side cycle of the timing tick
  LieSet allowed_lies;     // lies from which the club may be played

  bool is_putter() const { return id == "putter"; }
};

// The six clubs, longest first. This order is the cycling order and breaks every tie.
extern const std::array<Club, 6> CLUBS;

// The club with this id, or nullptr when no club has it.
const Club* find_club(std::string_view id);

// Clubs allowed from the lie, in CLUBS order; empty for water and ob.
std::vector<const Club*> get_allowed_clubs(Lie lie);
// Same by identifier text; empty for water, ob and any unknown identifier.
std::vector<const Club*> get_allowed_clubs(std::string_view lie_id);

// The allowed club with the shortest reach (max_dist) that still reaches distance (metres;
// equality reaches); when none reaches, the allowed club with the longest reach.
// Throws std::invalid_argument for a lie that allows no club (water, ob): no caller asks that.
const Club& suggest_club(Lie lie, double distance);

}  // namespace brivelo

/*
 * Stores the seven lies with their texts and looks them up both ways: the enum value serves as
 * table index, and an identifier is found by scanning the rows.
 */
#include "game/lies.h"

namespace brivelo {

// Rows must stay in enum order, because lie_id and lie_name index by value without checking
// row.lie.
constexpr std::array<LieName, 7> LIE_NAMES{{
    {Lie::tee, "tee", "Tee de salida"},
    {Lie::fairway, "fairway", "Calle"},
    {Lie::rough, "rough", "Rough"},
    {Lie::bunker, "bunker", "Bunker de arena"},
    {Lie::green, "green", "Green"},
    {Lie::water, "water", "Agua"},
    {Lie::ob, "ob", "Fuera de límites"},
}};

std::string_view lie_id(Lie lie) { return LIE_NAMES[static_cast<std::size_t>(lie)].id; }

std::string_view lie_name(Lie lie) { return LIE_NAMES[static_cast<std::size_t>(lie)].name; }

std::optional<Lie> parse_lie(std::string_view id) {
  for (const LieName& row : LIE_NAMES) {
    if (row.id == id) return row.lie;
  }
  return std::nullopt;
}

}  // namespace brivelo

// Lies: where the ball rests, their stable text identifiers and their Spanish names.
// Constant data and pure functions; called from the UI thread (and from tests).
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace brivelo {

// Tee, fairway, rough, bunker and green are where a ball rests between shots;
// water and ob arise only inside shot resolution and are replaced there.
enum class Lie : std::uint8_t { tee, fairway, rough, bunker, green, water, ob };

struct LieName {
  Lie lie;
  std::string_view id;    // lower-case identifier, e.g. "fairway", "ob"
  std::string_view name;  // Spanish name, spoken and shown, e.g. "Calle"
};

// The seven lies in the order of the enum, each with its identifier and name.
extern const std::array<LieName, 7> LIE_NAMES;

// Identifier text of a lie ("tee" ... "ob").
std::string_view lie_id(Lie lie);
// Spanish name of a lie ("Tee de salida" ... "Fuera de límites").
std::string_view lie_name(Lie lie);
// The lie with this identifier; nullopt for any other text (exact, case-sensitive match).
std::optional<Lie> parse_lie(std::string_view id);

// A small set of lies (one bit per lie).
class LieSet {
 public:
  constexpr LieSet() = default;
  constexpr LieSet(std::initializer_list<Lie> lies) {
    for (Lie lie : lies) _bits = static_cast<std::uint8_t>(_bits | bit(lie));
  }
  constexpr bool contains(Lie lie) const { return (_bits & bit(lie)) != 0; }
  constexpr bool empty() const { return _bits == 0; }

 private:
  static constexpr std::uint8_t bit(Lie lie) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(lie));
  }
  std::uint8_t _bits = 0;
};

}  // namespace brivelo

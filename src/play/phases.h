// The phases of the play flow and the status fields the window shows: the tables the shells
// and the browser page read (their identifiers and shown texts). Constants; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace brivelo {

// Phases and modes.
enum class Phase : std::uint8_t {
  menu,           // the main menu is current
  courseselect,   // the player chooses a course
  soundschool,    // the sound school is current
  idle,           // ready to swing; the beacon runs in a round
  charging,       // the power tone runs
  timing,         // the timing tick runs
  resolving,      // the shot is being played out
  holeComplete,   // the ball is holed; applause and the hole result follow
  roundComplete,  // the round summary has been spoken; any key returns to the menu
  calibration,    // steady clicks: the player presses Space on each one they hear
  friendssetup,   // a game with friends is set up: how many players, their names
};

// Which range the hole screen plays on, as the shells and tests read it (Range::mode): round
// outside the practice range too.
enum class Mode : std::uint8_t { round, practice };

struct PhaseName {
  Phase phase;
  std::string_view id;    // "menu", "courseselect", ..., "holeComplete"
  std::string_view text;  // shown in the status field "phase", e.g. "Menú principal"
};
extern const std::array<PhaseName, 11> PHASE_NAMES;
// The shown text of a phase (its identifier for a phase missing from PHASE_NAMES).
std::string_view phase_name(Phase phase);
std::string_view phase_id(Phase phase);

// ---------------------------------------------------------------------------------------------
// Status fields, in the order the window shows them.
struct StatusField {
  std::string_view key;      // "hole", "par", ..., "phase"
  std::string_view caption;  // "Hoyo", "Par", ...; the window shows it followed by ':'
};
extern const std::array<StatusField, 10> STATUS_FIELDS;
// What every value label shows before the first refresh: the em dash U+2014.
inline constexpr std::string_view EMPTY_VALUE = "\u2014";

}  // namespace brivelo

// The calibration of the swing, as numbers and words: its beat, the pairing of presses with
// clicks, and the verdict on the delays measured. Constants and pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brivelo {

// Calibration of the swing: how late the player hears the game's sounds.
inline constexpr int CALIBRATION_CLICKS = 12;
inline constexpr int CALIBRATION_CLICK_MS = 600;      // from one click to the next
inline constexpr int CALIBRATION_LEAD_IN_MS = 5000;   // the instruction is heard before the clicks
inline constexpr int CALIBRATION_IGNORED_CLICKS = 2;  // the player finds the beat on these
inline constexpr int CALIBRATION_MIN_PAIRS = 6;
inline constexpr double CALIBRATION_MAX_SPREAD_MS = 80.0;  // interquartile range of the delays
// A press belongs to the click it follows by -100 ms (a player ahead of the beat) up to 500 ms
// (past the longest offset kept); the window is shorter than the gap between two clicks, so a
// press never belongs to two.
inline constexpr int CALIBRATION_PAIR_FROM_MS = -100;
inline constexpr int CALIBRATION_PAIR_UNTIL_MS = 500;
// A press after the first within a click's window answers no click. A stumble or two is
// forgiven; more than this many is mashing (Space held to a rapid beat gives the window's first
// press a steady, early delay), judged irregular.
inline constexpr int CALIBRATION_MAX_EXTRA_PRESSES = 2;
// The menu comes back this long after the last click: a late press, even one past its window,
// never falls into the menu (where Space would start a round).
inline constexpr int CALIBRATION_END_MS = 1000;

// Spoken when the calibration begins, and when it keeps the old value.
extern const std::string_view CALIBRATION_INSTRUCTION;
extern const std::string_view CALIBRATION_TOO_FEW;
extern const std::string_view CALIBRATION_IRREGULAR;
// "Ajuste guardado: N milisegundos."
std::string calibration_saved_text(int offset_ms);

struct CalibrationResult {
  enum class Verdict : std::uint8_t { saved, too_few, irregular };
  Verdict verdict = Verdict::too_few;
  int offset_ms = 0;        // the median delay, rounded and limited to 0..400 (saved only)
  std::size_t pairs = 0;    // presses paired with a click after the ignored ones
  std::size_t extra_presses = 0;  // presses within a click's window after its first
  double median_ms = 0.0;   // of the paired delays (0 without pairs)
  double spread_ms = 0.0;   // their interquartile range (0 without pairs)
};

// Pairs each press with the click it follows within the pairing window (the first press of a
// click only; clicks and presses in seconds, ascending), leaves out the first ignored clicks,
// and judges the delays: too many extra presses or too wide a spread is irregular, too few pairs
// too few, otherwise the offset to keep.
CalibrationResult evaluate_calibration(const std::vector<double>& clicks,
                                       const std::vector<double>& presses);

}  // namespace brivelo

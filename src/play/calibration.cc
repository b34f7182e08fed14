// The calibration's numbers and words, and the verdict on the delays. Any thread (see
// calibration.h).
#include <algorithm>
#include <cmath>
#include <string>

#include "game/text.h"
#include "play/calibration.h"
#include "settings/settings.h"

namespace brivelo {

const std::string_view CALIBRATION_INSTRUCTION =
    "Pulsa espacio cada vez que oigas el clic. Escape vuelve al menú.";
const std::string_view CALIBRATION_TOO_FEW =
    "Pulsaste muy pocas veces; se mantiene el ajuste anterior.";
const std::string_view CALIBRATION_IRREGULAR =
    "Tus pulsaciones fueron muy irregulares; se mantiene el ajuste anterior.";

std::string calibration_saved_text(int offset_ms) {
  return "Ajuste guardado: " + std::to_string(offset_ms) + " milisegundos.";
}

namespace {

// The q-quantile of sorted values, interpolating between neighbours.
double quantile(const std::vector<double>& sorted, double q) {
  const double at = q * static_cast<double>(sorted.size() - 1);
  const auto below = static_cast<std::size_t>(std::floor(at));
  const std::size_t above = std::min(below + 1, sorted.size() - 1);
  return sorted[below] + (sorted[above] - sorted[below]) * (at - static_cast<double>(below));
}

}  // namespace

CalibrationResult evaluate_calibration(const std::vector<double>& clicks,
                                       const std::vector<double>& presses) {
  std::vector<double> delays_ms;
  std::vector<bool> paired(clicks.size(), false);
  std::size_t extra_presses = 0;
  for (double press : presses) {
    for (std::size_t i = 0; i < clicks.size(); ++i) {
      // In whole microseconds, so that a spread of exactly the limit is within it.
      const double delay_ms = std::round((press - clicks[i]) * 1e6) / 1e3;
      if (delay_ms < CALIBRATION_PAIR_FROM_MS || delay_ms >= CALIBRATION_PAIR_UNTIL_MS) continue;
      // A second press on the same click is a stumble (or mashing), not a measure.
      if (paired[i]) {
        ++extra_presses;
      } else {
        paired[i] = true;
        if (i >= static_cast<std::size_t>(CALIBRATION_IGNORED_CLICKS)) delays_ms.push_back(delay_ms);
      }
      break;
    }
  }
  CalibrationResult result;
  result.pairs = delays_ms.size();
  result.extra_presses = extra_presses;
  if (!delays_ms.empty()) {
    std::sort(delays_ms.begin(), delays_ms.end());
    result.median_ms = quantile(delays_ms, 0.5);
    result.spread_ms = quantile(delays_ms, 0.75) - quantile(delays_ms, 0.25);
  }
  // Mashing is irregular whatever its pairs show: its first press on each click looks steady.
  if (result.extra_presses > static_cast<std::size_t>(CALIBRATION_MAX_EXTRA_PRESSES)) {
    result.verdict = CalibrationResult::Verdict::irregular;
  } else if (result.pairs < static_cast<std::size_t>(CALIBRATION_MIN_PAIRS)) {
    result.verdict = CalibrationResult::Verdict::too_few;
  } else if (result.spread_ms > CALIBRATION_MAX_SPREAD_MS) {
    result.verdict = CalibrationResult::Verdict::irregular;
  } else {
    result.verdict = CalibrationResult::Verdict::saved;
    result.offset_ms =
        std::clamp(round_half_even(result.median_ms), TIMING_OFFSET_MIN_MS, TIMING_OFFSET_MAX_MS);
  }
  return result;
}

}  // namespace brivelo

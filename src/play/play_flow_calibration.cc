// The calibration of the swing: steady clicks, the player presses Space on each one they hear,
// and the median delay from click to press becomes the swing's timing offset, so that the
// swing is judged against what reaches the player's ears, whatever their headphones.
// UI thread only (see play_flow.h).
#include <algorithm>
#include <cmath>
#include <string>

#include "game/text.h"
#include "play/play_flow.h"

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

// Told instead of the saved text when settings.json could not be written.
std::string calibration_unsaved_text(int offset_ms) {
  return "Ajuste medido: " + std::to_string(offset_ms) +
         " milisegundos. No se pudo guardar este ajuste: vale hasta que cierres el juego.";
}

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

void PlayFlow::show_calibration() {
  // Nothing else may sound: the player listens for the clicks alone.
  stop_beacon();
  _audio.stop_ambience();
  _audio.stop_menu_music();
  _phase = Phase::calibration;
  _refresh_labels();
  _calibration_clicks.clear();
  _calibration_presses.clear();
  _speak(std::string(CALIBRATION_INSTRUCTION));
  _calibration_next_click = _clock.now() + CALIBRATION_LEAD_IN_MS / 1000.0;
  _calibration_timer = _after(CALIBRATION_LEAD_IN_MS, [this] { _calibration_click(); });
}

void PlayFlow::_calibration_click() {
  if (_phase != Phase::calibration) {
    _calibration_timer = 0;
    return;
  }
  const double now = _clock.now();
  _audio.play_tone(timing_tick_tone(0.0));  // the click is the timing tick, centred
  _calibration_clicks.push_back(now);
  if (_calibration_clicks.size() < static_cast<std::size_t>(CALIBRATION_CLICKS)) {
    // The next click keeps to the beat, whatever this one's timer was late by; after a stall
    // longer than a beat the beat starts again from now.
    _calibration_next_click += CALIBRATION_CLICK_MS / 1000.0;
    double wait_ms = (_calibration_next_click - now) * 1000.0;
    if (wait_ms < 0.0) {
      _calibration_next_click = now + CALIBRATION_CLICK_MS / 1000.0;
      wait_ms = CALIBRATION_CLICK_MS;
    }
    _calibration_timer = _after(static_cast<int>(std::lround(wait_ms)), [this] { _calibration_click(); });
  } else {
    // The last click's press may still come; a later one must not reach the menu.
    _calibration_timer = _after(CALIBRATION_END_MS, [this] { _finish_calibration(); });
  }
}

void PlayFlow::_calibration_keys(int key_code) {
  switch (key_code) {
    case KEY_SPACE:
      _calibration_presses.push_back(_press_time());
      return;
    case KEY_ESCAPE:
      // Leaves at once; the old value stays.
      _cancel(_calibration_timer);
      return_to_menu();
      return;
    case KEY_H:
      _speak(std::string(CONTROLS_TEXT));
      return;
    default:
      return;
  }
}

void PlayFlow::_finish_calibration() {
  _calibration_timer = 0;
  if (_phase != Phase::calibration) return;
  const CalibrationResult result = evaluate_calibration(_calibration_clicks, _calibration_presses);
  std::string text;
  switch (result.verdict) {
    case CalibrationResult::Verdict::too_few:
      text = CALIBRATION_TOO_FEW;
      break;
    case CalibrationResult::Verdict::irregular:
      text = CALIBRATION_IRREGULAR;
      break;
    case CalibrationResult::Verdict::saved:
      _settings.timing_offset_ms = result.offset_ms;
      // Kept for this run even when the file cannot take it; retried at the next change and
      // at closing.
      text = _store_settings() ? calibration_saved_text(result.offset_ms)
                               : calibration_unsaved_text(result.offset_ms);
      break;
  }
  _enter_menu();
  _speak(text);
  _speak(std::string(_menu_item_text(0)), false);
}

}  // namespace brivelo

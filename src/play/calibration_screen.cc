// The calibration screen. UI thread only (see calibration_screen.h).
#include "play/calibration_screen.h"

#include <cmath>
#include <string>

#include "play/calibration.h"
#include "play/flow_texts.h"
#include "play/keys.h"
#include "play/menu_screen.h"
#include "play/screen_switch.h"
#include "play/swing.h"

namespace brivelo {

namespace {

// Told instead of the saved text when settings.json could not be written.
std::string calibration_unsaved_text(int offset_ms) {
  return "Ajuste medido: " + std::to_string(offset_ms) +
         " milisegundos. No se pudo guardar este ajuste: vale hasta que cierres el juego.";
}

}  // namespace

void CalibrationScreen::show() {
  // Nothing else may sound: the player listens for the clicks alone.
  _ctx.audio.stop_ambience();
  _ctx.audio.stop_menu_music();
  _ctx.set_phase(Phase::calibration);
  _ctx.refresh_labels();
  _clicks.clear();
  _presses.clear();
  _ctx.speak(std::string(CALIBRATION_INSTRUCTION));
  _next_click = _ctx.clock.now() + CALIBRATION_LEAD_IN_MS / 1000.0;
  _timer.arm(CALIBRATION_LEAD_IN_MS, [this] { _click(); });
}

void CalibrationScreen::_click() {
  const double now = _ctx.clock.now();
  _ctx.audio.play_tone(timing_tick_tone(0.0));  // the click is the timing tick, centred
  _clicks.push_back(now);
  if (_clicks.size() < static_cast<std::size_t>(CALIBRATION_CLICKS)) {
    // The next click keeps to the beat, whatever this one's timer was late by; after a stall
    // longer than a beat the beat starts again from now.
    _next_click += CALIBRATION_CLICK_MS / 1000.0;
    double wait_ms = (_next_click - now) * 1000.0;
    if (wait_ms < 0.0) {
      _next_click = now + CALIBRATION_CLICK_MS / 1000.0;
      wait_ms = CALIBRATION_CLICK_MS;
    }
    _timer.arm(static_cast<int>(std::lround(wait_ms)), [this] { _click(); });
  } else {
    // The last click's press may still come; a later one must not reach the menu.
    _timer.arm(CALIBRATION_END_MS, [this] { _finish(); });
  }
}

void CalibrationScreen::on_key(int key_code) {
  switch (key_code) {
    case KEY_SPACE:
      _presses.push_back(_ctx.press_time());
      return;
    case KEY_ESCAPE:
      // Leaves at once; the old value stays.
      _timer.cancel();
      _screens.return_to_menu();
      return;
    case KEY_H:
      _ctx.speak(std::string(CONTROLS_TEXT));
      return;
    default:
      return;
  }
}

void CalibrationScreen::_finish() {
  const CalibrationResult result = evaluate_calibration(_clicks, _presses);
  std::string text;
  switch (result.verdict) {
    case CalibrationResult::Verdict::too_few:
      text = CALIBRATION_TOO_FEW;
      break;
    case CalibrationResult::Verdict::irregular:
      text = CALIBRATION_IRREGULAR;
      break;
    case CalibrationResult::Verdict::saved:
      text = _ctx.player.store_timing_offset(result.offset_ms) ? calibration_saved_text(result.offset_ms)
                                                                : calibration_unsaved_text(result.offset_ms);
      break;
  }
  _screens.enter_menu_silently();
  _ctx.speak(text);
  _ctx.speak(std::string(MenuScreen::item_text(0)), false);
}

}  // namespace brivelo

// The three-tap swing: the power tone (first press), the power fixed at the second press, the
// timing tick and the swing error fixed at the third press. Power and swing error are read
// from the monotonic clock at the instant of each press (the key's own time when the shell
// knows it, else when it is handled), never from the tones' pace, less the player's timing
// offset: the player presses on what reaches their ears, which comes that much late.
// UI thread only (see play_flow.h).
#include <algorithm>
#include <cmath>
#include <numbers>

#include "play/play_flow.h"

namespace brivelo {

namespace {

// Power tone: one 90 ms sine every 90 ms, 220 Hz at no power rising to 880 Hz at full, centred.
constexpr int CHARGE_TICK_MS = 90;
constexpr double CHARGE_TONE_BASE_HZ = 220.0;
constexpr double CHARGE_TONE_SPAN_HZ = 660.0;
constexpr double CHARGE_TONE_SECONDS = 0.09;
constexpr double CHARGE_TONE_GAIN = 0.16;  // linear

// Timing tick: a 50 ms 620 Hz square every 110 ms, panned where the swinging tick is (-1..1).
constexpr int TIMING_TICK_MS = 110;
constexpr double TIMING_TONE_HZ = 620.0;
constexpr double TIMING_TONE_SECONDS = 0.05;
constexpr double TIMING_TONE_GAIN = 0.16;  // linear

// A second press at once still sends the ball somewhere: the power never drops below this.
constexpr double POWER_FLOOR = MIN_SWING_POWER;

// Where the tick is (-1 full left .. +1 full right) `elapsed` seconds after the second press,
// on a cycle of `period` seconds: centre, right, centre, left.
double tick_position(double elapsed, double period) {
  return std::sin(2.0 * std::numbers::pi * elapsed / period);
}

}  // namespace

double PlayFlow::_power_wave(double elapsed, double max_charge) {
  const double cycle = 2.0 * max_charge;
  double t = std::fmod(elapsed, cycle);
  if (t < 0.0) t += cycle;  // a clock read just before charge_start: treat as the same cycle
  return t <= max_charge ? t / max_charge : 2.0 - t / max_charge;
}

double PlayFlow::_press_time() const { return _key_pressed_at.value_or(_clock.now()); }

double PlayFlow::_heard_at() const {
  return _press_time() - static_cast<double>(_settings.timing_offset_ms) / 1000.0;
}

void PlayFlow::start_charge() {
  if (_phase != Phase::idle || _active_club() == nullptr) return;
  stop_beacon();
  _phase = Phase::charging;
  _refresh_labels();
  _charge_start = _clock.now();
  _charge_tick();
}

void PlayFlow::_charge_tick() {
  if (_phase != Phase::charging) {
    _charge_timer = 0;
    return;
  }
  const double power = _power_wave(_clock.now() - _charge_start, _active_club()->max_charge);
  ToneParams tone;
  tone.freq = CHARGE_TONE_BASE_HZ + CHARGE_TONE_SPAN_HZ * power;
  tone.duration = CHARGE_TONE_SECONDS;
  tone.wave = "sine";
  tone.pan = 0.0;
  tone.gain = CHARGE_TONE_GAIN;
  _audio.play_tone(tone);
  _charge_timer = _after(CHARGE_TICK_MS, [this] { _charge_tick(); });
}

void PlayFlow::lock_power() {
  if (_phase != Phase::charging) return;
  _cancel(_charge_timer);
  // The tones start at the first press: what the player heard before it counts as no power.
  const double heard = std::max(0.0, _heard_at() - _charge_start);
  const double wave = _power_wave(heard, _active_club()->max_charge);
  _charge_power = std::max(POWER_FLOOR, wave);
  start_timing();
}

void PlayFlow::start_timing() {
  _phase = Phase::timing;
  _refresh_labels();
  _timing_start = _clock.now();
  _speak("Sincroniza el golpe.");
  _timing_tick();
}

ToneParams timing_tick_tone(double pan) {
  ToneParams tone;
  tone.freq = TIMING_TONE_HZ;
  tone.duration = TIMING_TONE_SECONDS;
  tone.wave = "square";
  tone.pan = pan;
  tone.gain = TIMING_TONE_GAIN;
  return tone;
}

void PlayFlow::_timing_tick() {
  if (_phase != Phase::timing) {
    _timing_timer = 0;
    return;
  }
  const double elapsed = _clock.now() - _timing_start;
  _audio.play_tone(timing_tick_tone(tick_position(elapsed, _active_club()->period)));
  _timing_timer = _after(TIMING_TICK_MS, [this] { _timing_tick(); });
}

void PlayFlow::swing_tap() {
  if (_phase != Phase::timing) return;
  const double swing_error = tick_position(_heard_at() - _timing_start, _active_club()->period);
  _cancel(_timing_timer);
  _phase = Phase::resolving;
  _refresh_labels();
  if (_mode == Mode::practice) {
    resolve_practice_shot(swing_error);
  } else {
    resolve_shot(swing_error);
  }
}

}  // namespace brivelo

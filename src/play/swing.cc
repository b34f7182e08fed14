// The three-tap swing. UI thread only (see swing.h).
#include "play/swing.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "game/shot.h"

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

ToneParams timing_tick_tone(double pan) {
  ToneParams tone;
  tone.freq = TIMING_TONE_HZ;
  tone.duration = TIMING_TONE_SECONDS;
  tone.wave = "square";
  tone.pan = pan;
  tone.gain = TIMING_TONE_GAIN;
  return tone;
}

Swing::Swing(FlowContext& ctx, std::function<Range&()> range_in_play)
    : _ctx(ctx), _range_in_play(std::move(range_in_play)) {}

double Swing::power_wave(double elapsed, double max_charge) {
  const double cycle = 2.0 * max_charge;
  double t = std::fmod(elapsed, cycle);
  if (t < 0.0) t += cycle;  // a clock read just before charge_start: treat as the same cycle
  return t <= max_charge ? t / max_charge : 2.0 - t / max_charge;
}

double Swing::_heard_at() const {
  return _ctx.press_time() - static_cast<double>(_ctx.player.settings().timing_offset_ms) / 1000.0;
}

void Swing::start_charge() {
  if (_ctx.phase() != Phase::idle || _range_in_play().club() == nullptr) return;
  _ctx.set_phase(Phase::charging);  // the flag beacon ends with idle
  _ctx.refresh_labels();
  _charge_start = _ctx.clock.now();
  _charge_tick();
}

void Swing::_charge_tick() {
  const double power = power_wave(_ctx.clock.now() - _charge_start, _club().max_charge);
  ToneParams tone;
  tone.freq = CHARGE_TONE_BASE_HZ + CHARGE_TONE_SPAN_HZ * power;
  tone.duration = CHARGE_TONE_SECONDS;
  tone.wave = "sine";
  tone.pan = 0.0;
  tone.gain = CHARGE_TONE_GAIN;
  _ctx.audio.play_tone(tone);
  _charge_timer.arm(CHARGE_TICK_MS, [this] { _charge_tick(); });
}

void Swing::lock_power() {
  if (_ctx.phase() != Phase::charging) return;
  _charge_timer.cancel();
  // The tones start at the first press: what the player heard before it counts as no power.
  const double heard = std::max(0.0, _heard_at() - _charge_start);
  _power = std::max(POWER_FLOOR, power_wave(heard, _club().max_charge));
  start_timing();
}

void Swing::start_timing() {
  _ctx.set_phase(Phase::timing);
  _ctx.refresh_labels();
  _timing_start = _ctx.clock.now();
  _ctx.speak("Sincroniza el golpe.");
  _timing_tick();
}

void Swing::_timing_tick() {
  const double elapsed = _ctx.clock.now() - _timing_start;
  _ctx.audio.play_tone(timing_tick_tone(tick_position(elapsed, _club().period)));
  _timing_timer.arm(TIMING_TICK_MS, [this] { _timing_tick(); });
}

void Swing::swing_tap() {
  if (_ctx.phase() != Phase::timing) return;
  const double swing_error = tick_position(_heard_at() - _timing_start, _club().period);
  _timing_timer.cancel();
  _ctx.set_phase(Phase::resolving);
  _ctx.refresh_labels();
  _range_in_play().play_shot(_power, swing_error);
}

}  // namespace brivelo

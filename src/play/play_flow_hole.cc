// The hole keys, the full status, club and aim changes, and the flag beacon: a short falling
// pulse whose side tells which way to correct the aim and whose pace rises near the flag.
// UI thread only (see play_flow.h).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "game/describe.h"
#include "game/text.h"
#include "play/play_flow.h"

namespace brivelo {

namespace {

constexpr int AIM_LIMIT = 45;  // degrees either side of the flag

// Beacon pulse: 150 ms falling from 1000 Hz to 920 Hz, quiet enough to sit under speech.
constexpr double BEACON_FREQ_HZ = 1000.0;
constexpr double BEACON_FREQ_END_HZ = 920.0;
constexpr double BEACON_DURATION_S = 0.15;
constexpr double BEACON_GAIN = 0.13;

// Aim click: 80 ms triangle, 500 Hz straight ahead rising 4 Hz per degree (680 Hz at 45).
constexpr double AIM_TONE_BASE_HZ = 500.0;
constexpr double AIM_TONE_HZ_PER_DEG = 4.0;
constexpr double AIM_TONE_DURATION_S = 0.08;
constexpr double AIM_TONE_GAIN = 0.18;

std::string club_range_text(const Club& club) {
  return "Palo: " + std::string(club.name) + ", entre " + std::to_string(club.min_dist) + " y " +
         std::to_string(club.max_dist) + " metros.";
}

}  // namespace

void PlayFlow::_hole_keys(int key_code) {
  switch (key_code) {
    case KEY_H:
      _speak(std::string(CONTROLS_TEXT));
      return;
    case KEY_M:
      _speak(_audio.toggle_mute() ? "Ambiente silenciado." : "Ambiente activado.");
      return;
    case KEY_ESCAPE:
      // Leaving is possible only between shots; nothing of the round or the range is stored.
      if (_phase == Phase::idle) show_menu(true);
      return;
    case KEY_I:
      announce_full_status();
      return;
    case KEY_SPACE:
      if (_phase == Phase::idle) {
        start_charge();
      } else if (_phase == Phase::charging) {
        lock_power();
      } else if (_phase == Phase::timing) {
        swing_tap();
      }
      return;
    case KEY_LEFT:
      adjust_aim(-5);
      return;
    case KEY_RIGHT:
      adjust_aim(+5);
      return;
    case KEY_0:
      reset_aim();
      return;
    case KEY_C:
      cycle_club();
      return;
    default:
      return;
  }
}

void PlayFlow::announce_full_status() {
  if (_mode == Mode::practice) {
    _speak("Modo práctica. Palo: " + std::string(_practice_club->name) +
           ". Puntería: " + aim_description(_practice_aim) + ".");
    return;
  }
  const GameState& s = *_state;
  const Hole& hole = s.hole();
  std::string slope;
  if (s.lie == Lie::green) slope = " " + capitalize_utf8(describe_green_slope(hole)) + ".";
  std::string club = s.club != nullptr ? std::string(s.club->name) : std::string(EMPTY_VALUE);
  _speak("Hoyo " + std::to_string(hole.number) + ", par " + std::to_string(hole.par) +
         ". Golpes en este hoyo: " + std::to_string(s.strokes_this_hole) +
         ". Distancia a la bandera: " + std::to_string(round_half_even(s.distance_remaining)) +
         " metros. Terreno: " + std::string(lie_name(s.lie)) + "." + slope +
         " Palo actual: " + club + ". Puntería: " + aim_description(s.aim_offset) +
         ". Viento: " + wind_description(s.wind) + ". Clima: " + describe_weather(s.weather) + ".");
}

// ---- The flag beacon ---------------------------------------------------------------------------

void PlayFlow::start_beacon() {
  stop_beacon();  // at most one chain of pulses
  _beacon_tick();
}

void PlayFlow::stop_beacon() { _cancel(_beacon_timer); }

void PlayFlow::_beacon_tick() {
  _cancel(_beacon_timer);  // never two chains, however this was reached
  if (_phase != Phase::idle) return;  // the chain ends with the first pulse outside idle
  // Aimed right of the flag, the pulse sounds on the left: the side to correct towards.
  double pan = std::clamp(-static_cast<double>(_state->aim_offset) / AIM_LIMIT, -1.0, 1.0);
  _audio.play_tone(ToneParams{.freq = BEACON_FREQ_HZ,
                              .freq_end = BEACON_FREQ_END_HZ,
                              .duration = BEACON_DURATION_S,
                              .wave = "sine",
                              .pan = pan,
                              .gain = BEACON_GAIN});
  auto interval_ms = static_cast<int>(beacon_tempo_ms(_state->distance_remaining));
  _beacon_timer = _after(interval_ms, [this] {
    _beacon_timer = 0;
    _beacon_tick();
  });
}

// ---- Club and aim ------------------------------------------------------------------------------

const Club* PlayFlow::_active_club() const {
  return _mode == Mode::practice ? _practice_club : _state->club;
}

void PlayFlow::cycle_club() {
  if (_phase != Phase::idle) return;
  if (_mode == Mode::practice) {
    // Every club of the bag, in table order, whatever a lie would allow.
    auto it = std::find_if(CLUBS.begin(), CLUBS.end(),
                           [this](const Club& c) { return c.id == _practice_club->id; });
    std::size_t next = it == CLUBS.end() ? 0 : (static_cast<std::size_t>(it - CLUBS.begin()) + 1) % CLUBS.size();
    _practice_club = &CLUBS[next];
    _refresh_labels();
    _speak(club_range_text(*_practice_club));
    return;
  }
  auto [club, changed] = _state->cycle_club();
  _refresh_labels();
  if (changed && club != nullptr) {
    _speak(club_range_text(*club));
    return;
  }
  std::string name = club != nullptr ? std::string(club->name) : std::string("ningún palo");
  _speak("Solo puedes usar " + name + " desde " + to_lower_utf8(lie_name(_state->lie)) + ".");
}

void PlayFlow::adjust_aim(int step) {
  if (_phase != Phase::idle) return;
  int aim = 0;
  if (_mode == Mode::practice) {
    _practice_aim = std::clamp(_practice_aim + step, -AIM_LIMIT, AIM_LIMIT);
    aim = _practice_aim;
  } else {
    aim = _state->adjust_aim(step);
  }
  _refresh_labels();
  // The click sounds on the side of the aim (the beacon sounds on the other side).
  _audio.play_tone(ToneParams{.freq = AIM_TONE_BASE_HZ + AIM_TONE_HZ_PER_DEG * std::abs(aim),
                              .freq_end = std::nullopt,
                              .duration = AIM_TONE_DURATION_S,
                              .wave = "triangle",
                              .pan = static_cast<double>(aim) / AIM_LIMIT,
                              .gain = AIM_TONE_GAIN});
  _speak("Puntería: " + aim_description(aim) + ".");
}

void PlayFlow::reset_aim() {
  if (_phase != Phase::idle) return;
  if (_mode == Mode::practice) {
    _practice_aim = 0;
    _refresh_labels();
    _speak("Puntería recta.");
    return;
  }
  _state->reset_aim();
  _refresh_labels();
  _speak("Puntería recta hacia la bandera.");
}

}  // namespace brivelo

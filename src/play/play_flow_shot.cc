// Shot playback and announcement in a round: the strike resolved against the round state, the
// swing, the ball's flight and landing as sound, the spoken result, the long-drive award, and
// either the next shot (idle, beacon) or the hole's completion.
// UI thread only (see play_flow.h).
#include <string>

#include "game/describe.h"
#include "game/text.h"
#include "play/play_flow.h"
#include "play/play_flow_shot_playback.h"

namespace brivelo {

namespace {

// A drive must carry further than this (metres) to earn "buen_conductor".
constexpr double LONG_DRIVE_M = 220.0;
// A holing putt must travel further than this (metres) to count as a long putt.
constexpr double LONG_PUTT_M = 12.0;

// Landing sounds (linear gains).
constexpr double SPLASH_GAIN = 0.9;
constexpr double BOUNCE_GAIN = 0.8;

// "Golpe con {club}, {metres} metros." In a round only a mild miss is called crooked; a bad
// one is told by where it ends.
std::string shot_sentence(const ShotResult& result) {
  std::string extra = result.tier == Tier::mild ? ", ligeramente desviado" : "";
  return "Golpe con " + std::string(result.club->name) + ", " +
         std::to_string(round_half_even(result.dist)) + " metros" + extra + ".";
}

// What became of the ball: a penalty, the hole, or where it lies and how far it has to go,
// followed by the green's slope the first time the ball rests on this hole's green
// (slope_told is then set).
std::string outcome_sentence(const ShotResult& result, const GameState& s, bool& slope_told) {
  if (result.ob_penalty) {
    return "La bola salió fuera de límites. Un golpe de penalización, repites desde la misma "
           "posición.";
  }
  if (result.penalty_stroke) {
    return "La bola cayó al agua. Un golpe de penalización, dejas caer cerca de donde entró.";
  }
  if (result.holed) return "¡La bola entra en el hoyo!";
  std::string text = "Cae en " + to_lower_utf8(lie_name(s.lie)) + ". Quedan " +
                     std::to_string(round_half_even(s.distance_remaining)) + " metros a bandera.";
  if (s.lie == Lie::green && !slope_told) {
    slope_told = true;
    text += " " + capitalize_utf8(describe_green_slope(s.hole())) + ".";
  }
  return text;
}

}  // namespace

void PlayFlow::resolve_shot(double swing_error) {
  const ShotResult result = _state->resolve_shot(_charge_power, swing_error);
  _audio.play_one_shot(std::string(result.club->sound), 0.0, 1.0, 1.0);
  const double flight_rate = FLIGHT_RATE_MIN + FLIGHT_RATE_SPAN * _random.next();
  _after(FLIGHT_DELAY_MS, [this, pan = result.pan, flight_rate] {
    _audio.play_one_shot("ball_flight", pan, FLIGHT_GAIN, flight_rate);
  });
  _after(landing_delay_ms(result.dist), [this, result] { _land_shot(result); });
}

void PlayFlow::_land_shot(const ShotResult& result) {
  if (result.landed_in_water) {
    _audio.play_one_shot("water_splash", result.pan, SPLASH_GAIN, 1.0);
  } else {
    _audio.play_one_shot("ball_bounce", result.pan, BOUNCE_GAIN, landing_rate(result.new_lie));
  }
  _finish_shot_announcement(result);
}

void PlayFlow::_finish_shot_announcement(const ShotResult& result) {
  const GameState& s = *_state;
  _speak(shot_sentence(result) + " " + outcome_sentence(result, s, _green_slope_announced));
  _refresh_labels();

  if (result.club->id == "driver" && result.dist > LONG_DRIVE_M) _check_achievement("buen_conductor");

  if (result.holed) {
    const bool long_putt = result.club->is_putter() && result.dist > LONG_PUTT_M;
    const bool ace = s.strokes_this_hole == 1;
    complete_hole(long_putt, ace);
    return;
  }
  _phase = Phase::idle;
  _refresh_labels();
  start_beacon();
}

}  // namespace brivelo

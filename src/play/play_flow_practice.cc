// The practice range: any club, any number of shots, the distance and how crooked each flew.
// No hole, lie, wind, rain, score, history or achievement; the round state is left alone.
// UI thread only (see play_flow.h).
#include <string>

#include "game/shot.h"
#include "game/text.h"
#include "play/play_flow.h"
#include "play/play_flow_shot_playback.h"

namespace brivelo {

namespace {

constexpr double BOUNCE_GAIN = 0.8;  // linear; the range has no lies, so the rate is always 1

std::string deviation_words(Tier tier) {
  switch (tier) {
    case Tier::mild: return ", ligeramente desviado";
    case Tier::bad: return ", muy desviado";
    case Tier::good: break;
  }
  return "";
}

}  // namespace

void PlayFlow::show_practice() {
  _mode = Mode::practice;
  _practice_club = &CLUBS[0];
  _practice_aim = 0;
  _phase = Phase::idle;
  _refresh_labels();
  _speak("Modo práctica. Golpea la bola las veces que quieras: no cuenta para el puntaje ni se "
         "guarda en el historial. Palo: " +
         std::string(_practice_club->name) +
         ". Los controles son los mismos que en una ronda: C cambia de palo, las flechas ajustan "
         "la puntería, y el swing se hace con tres toques de espacio. Escape vuelve al menú "
         "principal.");
}

void PlayFlow::resolve_practice_shot(double swing_error) {
  const PracticeShotResult result = brivelo::resolve_practice_shot(
      *_practice_club, _practice_aim, _charge_power, swing_error, _random);
  _audio.play_one_shot(std::string(result.club->sound), 0.0, 1.0, 1.0);
  const double flight_rate = FLIGHT_RATE_MIN + FLIGHT_RATE_SPAN * _random.next();
  _after(FLIGHT_DELAY_MS, [this, pan = result.pan, flight_rate] {
    _audio.play_one_shot("ball_flight", pan, FLIGHT_GAIN, flight_rate);
  });
  _after(landing_delay_ms(result.dist), [this, result] { _land_practice_shot(result); });
}

void PlayFlow::_land_practice_shot(const PracticeShotResult& result) {
  _audio.play_one_shot("ball_bounce", result.pan, BOUNCE_GAIN, 1.0);
  _speak(std::to_string(round_half_even(result.dist)) + " metros con " +
         std::string(result.club->name) + deviation_words(result.tier) + ".");
  _phase = Phase::idle;
  _refresh_labels();
}

}  // namespace brivelo

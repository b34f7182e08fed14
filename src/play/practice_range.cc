// The practice range. UI thread only (see practice_range.h).
#include "play/practice_range.h"

#include <algorithm>
#include <string>

#include "game/describe.h"
#include "game/game_state.h"
#include "game/shot.h"
#include "game/text.h"
#include "play/flow_texts.h"
#include "play/shot_playback.h"

namespace brivelo {

namespace {

// The phrase starts with its own comma so it can follow the club's name directly; a good shot adds
// nothing, and the sentence simply ends there.
std::string deviation_words(Tier tier) {
  switch (tier) {
    case Tier::mild: return ", ligeramente desviado";
    case Tier::bad: return ", muy desviado";
    case Tier::good: break;
  }
  return "";
}

}  // namespace

void PracticeRange::start() {
  // Club and aim are reset before the labels are refreshed and the club is named aloud, so nothing
  // from an earlier visit carries over.
  _club = &CLUBS[0];
  _aim = 0;
  _ctx.set_phase(Phase::idle);
  _ctx.refresh_labels();
  _ctx.speak("Modo práctica. Golpea la bola las veces que quieras: no cuenta para el puntaje ni "
             "se guarda en el historial. Palo: " +
             std::string(_club->name) +
             ". Los controles son los mismos que en una ronda: C cambia de palo, las flechas "
             "ajustan la puntería, y el swing se hace con tres toques de espacio. Escape vuelve "
             "al menú principal.");
}

void PracticeRange::cycle_club() {
  auto it = std::find_if(CLUBS.begin(), CLUBS.end(), [this](const Club& c) { return c.id == _club->id; });
  // The modulo wraps the last club to the first: index size - 1 gives size % size = 0. An id not
  // found also restarts at 0.
  const std::size_t next =
      it == CLUBS.end() ? 0 : (static_cast<std::size_t>(it - CLUBS.begin()) + 1) % CLUBS.size();
  _club = &CLUBS[next];
  _ctx.refresh_labels();
  _ctx.speak(club_range_text(*_club));
}

int PracticeRange::adjust_aim(int step) {
  // At the limit a further step outward leaves the aim unchanged. Nothing is spoken or refreshed
  // here; the caller gets the resulting aim back.
  _aim = std::clamp(_aim + step, -AIM_LIMIT_DEG, AIM_LIMIT_DEG);
  return _aim;
}

void PracticeRange::reset_aim() {
  _aim = 0;
  _ctx.refresh_labels();
  _ctx.speak("Puntería recta.");
}

void PracticeRange::announce_status() {
  _ctx.speak("Modo práctica. Palo: " + std::string(_club->name) + ". Puntería: " +
             aim_description(_aim) + ".");
}

void PracticeRange::show_status() const {
  // Fields without a meaning on the range are overwritten with a dash, so a round's values do not
  // linger.
  const std::string dash(EMPTY_VALUE);
  _ctx.set_label("hole", "Modo práctica");
  _ctx.set_label("par", dash);
  _ctx.set_label("strokes", dash);
  _ctx.set_label("total", dash);
  _ctx.set_label("distance", dash);
  _ctx.set_label("club", std::string(_club->name));
  _ctx.set_label("aim", aim_description(_aim));
  _ctx.set_label("wind", dash);
  _ctx.set_label("lie", "Campo de práctica");
}

void PracticeRange::play_shot(double power, double swing_error) {
  const PracticeShotResult result = resolve_practice_shot(*_club, _aim, power, swing_error, _ctx.random);
  // The range has no lies: every bounce is the plain one.
  const StruckBall ball{.club = result.club, .dist = result.dist, .pan = result.pan};
  // The result is captured by copy because the callback can run after this method has returned. It
  // names result.club, the club struck, rather than reading _club again.
  play_struck_ball(_ctx.audio, _ctx.timers, _ctx.random, ball, [this, result] {
    _ctx.speak(std::to_string(round_half_even(result.dist)) + " metros con " +
               std::string(result.club->name) + deviation_words(result.tier) + ".");
    // The phase returns to idle only after the distance is spoken, which opens the next shot.
    _ctx.set_phase(Phase::idle);
    _ctx.refresh_labels();
  });
}

}  // namespace brivelo

// One player's ball in a round. UI thread only (see ball_in_play.h).
#include "play/ball_in_play.h"

#include "game/describe.h"
#include "game/text.h"
#include "play/flow_texts.h"

namespace brivelo {

namespace {

// Water is named as such; every other hazard type is told as a bunker, and every side but left as
// the right.
std::string hazard_sentence(const Hole& hole) {
  if (!hole.hazard) return "Sin peligros conocidos en este hoyo.";
  std::string kind = hole.hazard->type == Lie::water ? "agua" : "bunker";
  std::string side = hole.hazard->side == Side::left ? "izquierdo" : "derecho";
  return "Cuidado con el " + kind + " del lado " + side + ".";
}

// "Golpe con {club}, {metres} metros." In a round only a mild miss is called crooked; a bad
// one is told by where it ends.
std::string shot_sentence(const ShotResult& result) {
  std::string extra = result.tier == Tier::mild ? ", ligeramente desviado" : "";
  // The result must carry a club: its name is read without a null check.
  return "Golpe con " + std::string(result.club->name) + ", " +
         std::to_string(round_half_even(result.dist)) + " metros" + extra + ".";
}

// What became of the ball: a penalty, the hole, or where it lies and how far it has to go.
std::string outcome_sentence(const ShotResult& result, const GameState& s, bool& slope_told) {
  // The order of these tests decides what is told: out of bounds wins over water, and either wins
  // over a holed ball. Each returns early and leaves slope_told as it was, so the slope is still
  // due when a later shot rests on the green.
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
  // The flag belongs to the caller. It is set here and never cleared, so the slope is told again
  // only once the caller has reset it.
  if (s.lie == Lie::green && !slope_told) {
    slope_told = true;
    text += " " + capitalize_utf8(describe_green_slope(s.hole())) + ".";
  }
  return text;
}

}  // namespace

std::string hole_announcement(const GameState& state) {
  const Hole& hole = state.hole();
  std::string club = state.club != nullptr ? std::string(state.club->name) : std::string();
  return "Hoyo " + std::to_string(hole.number) + ", par " + std::to_string(hole.par) + ", " +
         std::to_string(hole.length) + " metros. " + hazard_sentence(hole) +
         " Viento: " + wind_description(state.wind) + ". Palo sugerido: " + club + ".";
}

std::string ball_status_text(const GameState& s) {
  const Hole& hole = s.hole();
  std::string slope;
  // The slope brings its own leading space, so off the green the terrain sentence runs on to the
  // club with a single space. It is told on every request here, whatever a shot's announcement has
  // already said.
  if (s.lie == Lie::green) slope = " " + capitalize_utf8(describe_green_slope(hole)) + ".";
  std::string club = s.club != nullptr ? std::string(s.club->name) : std::string(EMPTY_VALUE);
  return "Hoyo " + std::to_string(hole.number) + ", par " + std::to_string(hole.par) +
         ". Golpes en este hoyo: " + std::to_string(s.strokes_this_hole) +
         ". Distancia a la bandera: " + std::to_string(round_half_even(s.distance_remaining)) +
         " metros. Terreno: " + std::string(lie_name(s.lie)) + "." + slope +
         " Palo actual: " + club + ". Puntería: " + aim_description(s.aim_offset) +
         ". Viento: " + wind_description(s.wind) + ". Clima: " + describe_weather(s.weather) + ".";
}

void show_ball_status(FlowContext& ctx, const GameState& s) {
  const Hole& hole = s.hole();
  // The second number is the size of the round's list: hole 3 of 9 shows as "3 de 9".
  ctx.set_label("hole", std::to_string(hole.number) + " de " + std::to_string(s.holes.size()));
  ctx.set_label("par", std::to_string(hole.par));
  ctx.set_label("strokes", std::to_string(s.strokes_this_hole));
  ctx.set_label("total", std::to_string(s.total_strokes));
  // Rounded as in the spoken texts, so the field and the voice give the same distance.
  ctx.set_label("distance", std::to_string(round_half_even(s.distance_remaining)) + " m");
  ctx.set_label("club", s.club != nullptr ? std::string(s.club->name) : std::string(EMPTY_VALUE));
  ctx.set_label("aim", aim_description(s.aim_offset));
  ctx.set_label("wind", wind_description(s.wind));
  ctx.set_label("lie", std::string(lie_name(s.lie)));
}

void cycle_ball_club(FlowContext& ctx, GameState& state) {
  auto [club, changed] = state.cycle_club();
  ctx.refresh_labels();
  if (changed && club != nullptr) {
    ctx.speak(club_range_text(*club));
    return;
  }
  // Reached when the club stayed the same, and also when there is none, which gets words of its
  // own instead of a null read.
  std::string name = club != nullptr ? std::string(club->name) : std::string("ningún palo");
  ctx.speak("Solo puedes usar " + name + " desde " + to_lower_utf8(lie_name(state.lie)) + ".");
}

void reset_ball_aim(FlowContext& ctx, GameState& state) {
  state.reset_aim();
  ctx.refresh_labels();
  ctx.speak("Puntería recta hacia la bandera.");
}

// The state must already hold the shot's outcome: the second sentence reads the lie and the
// distance left from it, while the first needs only the result.
std::string shot_announcement(const ShotResult& result, const GameState& state, bool& slope_told) {
  return shot_sentence(result) + " " + outcome_sentence(result, state, slope_told);
}

}  // namespace brivelo

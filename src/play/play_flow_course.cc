// Course selection, the start of a round and the set-up of each hole. UI thread only
// (see play_flow.h).
#include <string>
#include <vector>

#include "game/describe.h"
#include "history/history.h"
#include "play/play_flow.h"

namespace brivelo {

namespace {

// Passes the course ids of the whole history to the unlock rule. An id is optional because a
// record may carry none. The result holds plain pointers, so nothing here owns a course.
std::vector<const Course*> unlocked_courses(const History& history) {
  std::vector<std::optional<std::string>> ids = course_ids(history);
  return get_unlocked_courses(ids);
}

// Filters the history down to this course before asking for the best round, so a record without a
// course id counts for no course. The number spoken is that of the filtered rounds: 1 gives "1
// ronda", 2 gives "2 rondas".
std::string best_round_sentence(const History& history, const Course& course) {
  std::vector<RoundRecord> on_course;
  for (const RoundRecord& record : history)
    if (record.course_id && *record.course_id == course.id) on_course.push_back(record);
  std::optional<RoundRecord> best = best_round(on_course);
  if (!best) return "Todavía no jugaste ninguna ronda en este campo.";
  return "Ya jugaste " + std::to_string(on_course.size()) +
         (on_course.size() == 1 ? " ronda" : " rondas") +
         " en este campo. Tu mejor resultado es " + std::to_string(best->total_strokes) +
         " golpes, " + diff_to_par_text(best->diff) + ".";
}

// Only water and left are tested: any other hazard type is spoken as a bunker and any other side
// as the right.
std::string hazard_sentence(const Hole& hole) {
  if (!hole.hazard) return "Sin peligros conocidos en este hoyo.";
  std::string kind = hole.hazard->type == Lie::water ? "agua" : "bunker";
  std::string side = hole.hazard->side == Side::left ? "izquierdo" : "derecho";
  return "Cuidado con el " + kind + " del lado " + side + ".";
}

}  // namespace

void PlayFlow::begin_play_flow() {
  std::vector<const Course*> unlocked = unlocked_courses(load_history(_history_path));
  // With a single course there is nothing to choose, so the round starts without entering the
  // selection phase.
  if (unlocked.size() == 1) {
    _audio.stop_menu_music();
    start_game(*unlocked.front());
    return;
  }
  show_course_select(std::move(unlocked));
}

// Needs at least one course: the announcement reads option 0 through at(), which throws on an
// empty list.
void PlayFlow::show_course_select(std::vector<const Course*> unlocked) {
  _phase = Phase::courseselect;
  _course_options = std::move(unlocked);
  // Reset before the label is built, since the label marks the row at this index.
  _course_select_index = 0;
  _refresh_course_select_label();
  _speak(
      "Elegí un campo. Usa flecha arriba y flecha abajo para moverte, y Enter o espacio para "
      "confirmar. " +
      _course_option_text(0));
}

std::string PlayFlow::_course_option_text(std::size_t index) const {
  const Course& course = *_course_options.at(index);
  return std::string(course.name) + ": " + std::string(course.description);
}

void PlayFlow::_refresh_course_select_label() {
  std::string text;
  for (std::size_t i = 0; i < _course_options.size(); ++i) {
    if (i > 0) text += '\n';
    // Both prefixes are two characters wide. With the second of two courses chosen, the rows start
    // with two spaces and then "> ".
    text += i == _course_select_index ? "> " : "  ";
    text += _course_options[i]->name;
  }
  _set_menu_label(text);
}

void PlayFlow::course_select_move(int step) {
  const auto count = static_cast<long>(_course_options.size());
  if (count == 0) return;
  // Signed arithmetic lets a step go below zero. With 3 courses, -1 from row 0 leaves remainder
  // -1, and adding 3 gives row 2; +1 from row 2 gives 0.
  long next = (static_cast<long>(_course_select_index) + step) % count;
  if (next < 0) next += count;
  course_select_at(static_cast<std::size_t>(next));
}

void PlayFlow::course_select_at(std::size_t index) {
  // Also catches End on an empty list, where size() - 1 wraps to a huge index.
  if (index >= _course_options.size()) return;
  _course_select_index = index;
  _refresh_course_select_label();
  _speak(_course_option_text(_course_select_index));
}

// Without an index the marked row is confirmed; a given index starts that course without moving
// the mark.
void PlayFlow::course_select_confirm(std::optional<std::size_t> index) {
  std::size_t chosen = index.value_or(_course_select_index);
  if (chosen >= _course_options.size()) return;
  // start_game leaves the menu music alone, so it is stopped before the call, as in
  // begin_play_flow.
  _audio.stop_menu_music();
  start_game(*_course_options[chosen]);
}

void PlayFlow::_course_select_keys(int key_code) {
  switch (key_code) {
    case KEY_UP:
      course_select_move(-1);
      return;
    case KEY_DOWN:
      course_select_move(+1);
      return;
    case KEY_HOME:
      course_select_at(0);
      return;
    case KEY_END:
      course_select_at(_course_options.size() - 1);
      return;
    case KEY_RETURN:
    case KEY_NUMPAD_ENTER:
    case KEY_SPACE:
      course_select_confirm();
      return;
    case KEY_ESCAPE:
      return_to_menu();
      return;
    default:
      return;
  }
}

void PlayFlow::start_game(const Course& course) {
  _set_menu_label("");
  _mode = Mode::round;
  // Replaces any earlier round and must precede the ambience, the announcement and setup_hole,
  // which all read the new state.
  _state = std::make_unique<GameState>(_random, course);
  _audio.start_ambience(_state->weather.rain);
  std::string best = best_round_sentence(load_history(_history_path), course);
  _speak("Comienza una ronda nueva en " + std::string(course.name) +
         ", seis hoyos. Clima de hoy: " + describe_weather(_state->weather) + ". " + best +
         " Pulsa H en cualquier momento para escuchar los controles, y Escape para volver al "
         "menú principal.");
  // The first hole waits behind the round's announcement; its beacon starts at once.
  setup_hole(0, false);
}

void PlayFlow::setup_hole(int index, bool interrupt) {
  _state->setup_hole(index);
  _audio.set_wind_level(_state->wind.speed);
  // Must be idle before start_beacon below: the beacon's tick returns without a pulse in any other
  // phase.
  _phase = Phase::idle;
  _green_slope_announced = false;
  _refresh_labels();
  const Hole& hole = _state->hole();
  std::string club = _state->club != nullptr ? std::string(_state->club->name) : std::string();
  _speak("Hoyo " + std::to_string(hole.number) + ", par " + std::to_string(hole.par) + ", " +
         std::to_string(hole.length) + " metros. " + hazard_sentence(hole) +
         " Viento: " + wind_description(_state->wind) + ". Palo sugerido: " + club + ".",
         interrupt);
  // Cancels a pulse still pending from the previous hole before starting anew, so two chains never
  // overlap.
  start_beacon();
}

}  // namespace brivelo

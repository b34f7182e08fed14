// Hole and round completion: applause, the hole's line on the scorecard and its spoken result
// with its achievements, the next hole after a fixed pause, and at the end of the round the
// spoken summary, the round stored in the history and the end-of-round achievements.
// UI thread only (see play_flow.h).
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <future>
#include <system_error>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "achievements/achievements.h"
#include "game/text.h"
#include "history/history.h"
#include "play/play_flow.h"

namespace brivelo {

namespace {

// From the landing that holes the ball: applause, then the hole's result, then the next hole
// (or the round's end) once the result and its achievements have had time to be heard.
constexpr int APPLAUSE_DELAY_MS = 120;
constexpr int HOLE_RESULT_DELAY_MS = 700;
constexpr int ADVANCE_DELAY_MS = 4200;
constexpr double APPLAUSE_GAIN = 0.7;  // linear

// Queued after the round summary and its achievements; in roundComplete any key but a lone
// modifier returns to the menu.
constexpr std::string_view ROUND_END_PROMPT = "Pulsa cualquier tecla para volver al menú principal.";

// A round is tried this many times more at later round ends when it could not be stored.
constexpr std::size_t MAX_UNSAVED_ROUNDS = 30;

// A history this long is stored off the UI thread when the shell allows it: 1 MiB, a read of
// about 13 ms. The game's own file of thirty rounds holds about 8 KiB.
constexpr std::uintmax_t LARGE_HISTORY_BYTES = std::uintmax_t{1} << 20;

std::string system_local_date_time() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) return "1970-01-01T00:00:00";
  return round_date_text(local);
}

int percent(int part, int whole) { return round_half_even(100.0 * part / whole); }

std::string scorecard_text(const std::vector<ScorecardEntry>& card) {
  std::string text;
  for (const ScorecardEntry& entry : card) {
    if (!text.empty()) text += ". ";
    text += "Hoyo " + std::to_string(entry.hole) + ": " + std::to_string(entry.strokes) + " (" +
            entry.name + ")";
  }
  return text;
}

std::string statistics_text(const GameState& s) {
  const int holes = static_cast<int>(s.holes.size());
  std::string fairways;
  if (s.fairways_attempted != 0) {
    fairways = "Calles en el golpe de salida: " + std::to_string(s.fairways_hit) + " de " +
               std::to_string(s.fairways_attempted) + ", " +
               std::to_string(percent(s.fairways_hit, s.fairways_attempted)) + " por ciento. ";
  }
  return "Estadísticas de la ronda. " + fairways +
         "Greens en regulación: " + std::to_string(s.greens_in_regulation) + " de " +
         std::to_string(holes) + ", " + std::to_string(percent(s.greens_in_regulation, holes)) +
         " por ciento. Promedio de putts por hoyo: " +
         format_one_decimal(static_cast<double>(s.total_putts) / holes) + ".";
}

std::vector<std::string> ids_of(const std::vector<const Course*>& courses) {
  std::vector<std::string> ids;
  for (const Course* course : courses) ids.emplace_back(course->id);
  return ids;
}

History rounds_on(const History& history, std::string_view course_id) {
  History kept;
  for (const RoundRecord& r : history)
    if (r.course_id && *r.course_id == course_id) kept.push_back(r);
  return kept;
}

// "¡Es tu mejor...!" when total beats every earlier round on the course (none counts as beaten),
// else the earlier best; an equal score is no new best.
std::string best_sentence(const History& earlier, const Course& course, int total) {
  const std::optional<RoundRecord> best = best_round(rounds_on(earlier, course.id));
  if (!best || total < best->total_strokes) return "¡Es tu mejor resultado en este campo hasta ahora!";
  return "Tu mejor resultado en este campo sigue siendo " + std::to_string(best->total_strokes) +
         " golpes.";
}

// " ¡Desbloqueaste el campo {name}! {description}" for the first course, in COURSES order, of
// `now` that is not in `before`; empty when there is none.
std::string unlock_sentence(const std::vector<std::string>& before,
                            const std::vector<const Course*>& now) {
  for (const Course* c : now) {
    if (std::find(before.begin(), before.end(), c->id) == before.end()) {
      return " ¡Desbloqueaste el campo " + std::string(c->name) + "! " + std::string(c->description);
    }
  }
  return "";
}

RoundRecord round_record(const GameState& s, int total_par, std::string date) {
  RoundRecord record;
  record.date = std::move(date);
  record.course_id = std::string(s.course->id);
  record.total_strokes = s.total_strokes;
  record.total_par = total_par;
  record.diff = s.total_strokes - total_par;
  record.fairways_hit = s.fairways_hit;
  record.fairways_attempted = s.fairways_attempted;
  record.greens_in_regulation = s.greens_in_regulation;
  record.total_putts = s.total_putts;
  return record;
}

}  // namespace

void PlayFlow::complete_hole(bool long_putt, bool ace) {
  _phase = Phase::holeComplete;
  _refresh_labels();
  _done_hole = &_state->hole();
  _after(APPLAUSE_DELAY_MS, [this] { _audio.play_one_shot("applause", 0.0, APPLAUSE_GAIN, 1.0); });
  _done_score_name = _state->complete_hole();
  _done_long_putt = long_putt;
  _done_ace = ace;
  _hole_awards_pending = true;
  // The last hole finishes the round: it is stored now, not when the summary is spoken 4.2 s
  // later, so that closing the window meanwhile loses nothing.
  if (_state->hole_index + 1 >= static_cast<int>(_state->holes.size())) _store_finished_round();
  _after(HOLE_RESULT_DELAY_MS, [this] { announce_hole_done(); });
  _after(ADVANCE_DELAY_MS, [this] { advance(); });
}

void PlayFlow::announce_hole_done() {
  if (_done_hole == nullptr) return;
  // The full stop follows the name even after "¡Águila!" and "¡Albatros!".
  _speak("Hoyo " + std::to_string(_done_hole->number) + " completado en " +
         std::to_string(_state->strokes_this_hole) + " golpes: " + _done_score_name + ".");
  _award_hole(true);
}

void PlayFlow::_award_hole(bool announce) {
  if (!_hole_awards_pending) return;
  _hole_awards_pending = false;
  if (_done_score_name == "Birdie") {
    _award("primer_birdie", announce);
  } else if (_done_score_name == "¡Águila!" || _done_score_name == "¡Albatros!") {
    _award("primera_aguila", announce);
  }
  if (_done_ace) _award("hoyo_en_uno", announce);
  if (_done_long_putt) _award("as_del_putt", announce);
}

void PlayFlow::_award(std::string_view id, bool announce) {
  if (announce) {
    _check_achievement(id);
  } else if (unlock(id, _unlocked_achievements)) {
    _achievements_unsaved = true;  // stored by the caller's next save (on_close)
  }
}

void PlayFlow::advance() {
  const int next = _state->hole_index + 1;
  if (next < static_cast<int>(_state->holes.size())) {
    // Queued: the hole's result and its achievements are heard out first; any key still
    // interrupts them.
    setup_hole(next, false);
  } else {
    finish_round();
  }
}

void PlayFlow::_store_finished_round() {
  const GameState& s = *_state;
  int total_par = 0;
  for (const Hole& hole : s.holes) total_par += hole.par;
  // Rounds that an earlier end could not store go into the file first, oldest first, in the
  // same write, so the history read for it holds every round played before this one whenever
  // the file allows.
  std::vector<RoundRecord> rounds = _unsaved_rounds;
  rounds.push_back(round_record(s, total_par, _local_date_time ? _local_date_time() : system_local_date_time()));
  auto store = [path = _history_path, rounds = std::move(rounds)] {
    StoredRounds stored{save_rounds(path, rounds), rounds.back()};
    return stored;
  };
  // The file is read and written once. A history far longer than the game's own (written by
  // another tool) takes a noticeable time to read: it is stored on a thread of its own, so
  // that the keys are answered meanwhile; the summary waits for it 4.2 s later.
  std::error_code error;
  const auto size = std::filesystem::file_size(_history_path, error);
  const bool large = !error && size > LARGE_HISTORY_BYTES;
  if (_store_in_background && large) {
    _round_store = std::async(std::launch::async, std::move(store));
    return;
  }
  std::promise<StoredRounds> stored_now;
  stored_now.set_value(store());
  _round_store = stored_now.get_future();
}

PlayFlow::RoundEnd PlayFlow::_take_round_end() {
  StoredRounds result = _round_store.get();
  _round_store = {};
  RoundsSaved& saved = result.saved;
  // Rounds still waiting to be stored were played all the same: they count for the best round
  // and the rounds played (not for unlocking, which follows what the file holds). A course
  // they unlock has never been told, so it counts as newly unlocked by this round.
  const std::vector<std::string> unlocked_before = ids_of(_unlocked_courses(saved.before));
  History before = std::move(saved.before);
  before.insert(before.end(), _unsaved_rounds.begin(), _unsaved_rounds.end());

  RoundEnd end;
  end.best_text = best_sentence(before, *_state->course, _state->total_strokes);
  end.rounds_before = before.size();
  end.stored = saved.stored;
  end.history_set_aside = std::move(saved.set_aside_as);
  if (end.stored) {
    _unsaved_rounds.clear();
  } else {
    _keep_unsaved_round(std::move(result.record));
  }
  // What the file holds now decides what is unlocked: a round that could not be stored
  // unlocks nothing yet (it does once a later round end stores it).
  const std::vector<const Course*> unlocked_after = _unlocked_courses(saved.after);
  end.unlock_text = unlock_sentence(unlocked_before, unlocked_after);
  end.all_courses_unlocked = unlocked_after.size() == COURSES.size();
  return end;
}

void PlayFlow::_award_round_end(const RoundEnd& end, bool announce) {
  const GameState& s = *_state;
  int total_par = 0;
  for (const Hole& hole : s.holes) total_par += hole.par;
  if (!s.fell_in_water) _award("pies_secos", announce);
  if (s.total_strokes - total_par < 0) _award("bajo_par", announce);
  if (end.all_courses_unlocked) _award("explorador", announce);
  if (end.rounds_before + 1 >= 10) _award("jugador_constante", announce);
}

void PlayFlow::finish_round() {
  _phase = Phase::roundComplete;
  stop_beacon();
  _refresh_labels();

  // Stored when the last hole was completed; a round finished another way is stored now.
  if (!_round_store.valid()) _store_finished_round();
  const RoundEnd end = _take_round_end();

  const GameState& s = *_state;
  const Course& course = *s.course;
  int total_par = 0;
  for (const Hole& hole : s.holes) total_par += hole.par;
  const int diff = s.total_strokes - total_par;
  const std::string result = diff == 0 ? "igualando el par del campo" : diff_to_par_text(diff);

  _speak("Ronda terminada en " + std::string(course.name) + ". Total: " +
         std::to_string(s.total_strokes) + " golpes, " + result + ". " +
         (end.stored ? std::string() : std::string(ROUND_NOT_SAVED) + " ") +
         (end.history_set_aside ? history_set_aside_text(*end.history_set_aside) + " " : std::string()) + end.best_text +
         end.unlock_text + " " + scorecard_text(s.scorecard) + ". " + statistics_text(s));

  // An achievement whose save failed earlier gets another chance even if none is new now.
  if (_achievements_unsaved) _save_achievements();
  _award_round_end(end, true);
  // Last, behind the achievements: following it must not cut them off.
  _speak(std::string(ROUND_END_PROMPT), false);
}

void PlayFlow::_award_pending_silently() {
  if (_phase != Phase::holeComplete) return;
  _award_hole(false);
  if (_round_store.valid()) _award_round_end(_take_round_end(), false);
}

void PlayFlow::_store_unsaved_rounds(std::optional<std::filesystem::path>* set_aside_as) {
  while (!_unsaved_rounds.empty()) {
    std::optional<std::filesystem::path> aside;
    if (!save_round(_history_path, _unsaved_rounds.front(), &aside)) return;
    if (aside && set_aside_as != nullptr) *set_aside_as = std::move(aside);
    _unsaved_rounds.erase(_unsaved_rounds.begin());
  }
}

void PlayFlow::_keep_unsaved_round(RoundRecord record) {
  // Bounded like the file itself: beyond its thirty rounds the oldest would drop out anyway.
  if (_unsaved_rounds.size() == MAX_UNSAVED_ROUNDS) _unsaved_rounds.erase(_unsaved_rounds.begin());
  _unsaved_rounds.push_back(std::move(record));
}

}  // namespace brivelo

// The round's end. UI thread only (see round_end_screen.h).
#include "play/round_end_screen.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "game/describe.h"
#include "game/text.h"
#include "history/history.h"
#include "play/flow_texts.h"
#include "play/keys.h"
#include "play/screen_switch.h"

namespace brivelo {

namespace {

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

}  // namespace

RoundEndScreen::RoundEnd RoundEndScreen::_take_round_end(const GameState& round) {
  StoredRounds result = _ctx.player.take_stored_round();
  RoundsSaved& saved = result.saved;
  // Rounds still waiting to be stored were played all the same: they count for the best round
  // and the rounds played (not for unlocking, which follows what the file holds). A course
  // they unlock has never been told, so it counts as newly unlocked by this round.
  const std::vector<std::string> unlocked_before = ids_of(_ctx.player.unlocked_courses(saved.before));
  History before = std::move(saved.before);
  const std::vector<RoundRecord>& unsaved = _ctx.player.unsaved_rounds();
  before.insert(before.end(), unsaved.begin(), unsaved.end());

  RoundEnd end;
  end.best_text = best_sentence(before, *round.course, round.total_strokes);
  end.rounds_before = before.size();
  end.stored = saved.stored;
  end.history_set_aside = std::move(saved.set_aside_as);
  if (end.stored) {
    _ctx.player.forget_unsaved_rounds();
  } else {
    _ctx.player.keep_unsaved_round(std::move(result.record));
  }
  // What the file holds now decides what is unlocked: a round that could not be stored
  // unlocks nothing yet (it does once a later round end stores it).
  const std::vector<const Course*> unlocked_after = _ctx.player.unlocked_courses(saved.after);
  end.unlock_text = unlock_sentence(unlocked_before, unlocked_after);
  end.all_courses_unlocked = unlocked_after.size() == COURSES.size();
  return end;
}

void RoundEndScreen::_award(const GameState& round, const RoundEnd& end, bool announce) {
  if (!round.fell_in_water) _ctx.player.award("pies_secos", announce);
  if (round.total_strokes - round.course->total_par() < 0) _ctx.player.award("bajo_par", announce);
  if (end.all_courses_unlocked) _ctx.player.award("explorador", announce);
  if (end.rounds_before + 1 >= 10) _ctx.player.award("jugador_constante", announce);
}

void RoundEndScreen::finish(const GameState& round) {
  _ctx.set_phase(Phase::roundComplete);
  _ctx.refresh_labels();

  // Stored when the last hole was completed; a round finished another way is stored now.
  if (!_ctx.player.round_store_pending()) _ctx.player.store_finished_round(round);
  const RoundEnd end = _take_round_end(round);

  const int diff = round.total_strokes - round.course->total_par();
  const std::string result = round_diff_text(diff);

  _ctx.speak("Ronda terminada en " + std::string(round.course->name) + ". Total: " +
             std::to_string(round.total_strokes) + " golpes, " + result + ". " +
             (end.stored ? std::string() : std::string(ROUND_NOT_SAVED) + " ") +
             (end.history_set_aside ? history_set_aside_text(*end.history_set_aside) + " "
                                    : std::string()) +
             end.best_text + end.unlock_text + " " + scorecard_text(round.scorecard) + ". " +
             statistics_text(round));

  // An achievement whose save failed earlier gets another chance even if none is new now.
  _ctx.player.retry_achievements();
  _award(round, end, true);
  // Last, behind the achievements: following it must not cut them off.
  _ctx.speak(std::string(ROUND_END_PROMPT), false);
}

void RoundEndScreen::award_silently(const GameState& round) {
  if (_ctx.player.round_store_pending()) _award(round, _take_round_end(round), false);
}

void RoundEndScreen::on_key(int key_code) {
  // Any key but a lone modifier: the summary is not lost to the Alt of Alt+Tab.
  if (!is_lone_modifier(key_code)) _screens.show_menu(false);
}

}  // namespace brivelo

// A round's range: hole set-up, club and aim, shots played out and told, hole completion.
// UI thread only (see round_range.h).
#include "play/round_range.h"

#include <string>
#include <utility>
#include <vector>

#include "game/describe.h"
#include "game/text.h"
#include "history/history.h"
#include "play/ball_in_play.h"
#include "play/flow_texts.h"
#include "play/shot_playback.h"

namespace brivelo {

namespace {

// A drive must carry further than this (metres) to earn "buen_conductor".
constexpr double LONG_DRIVE_M = 220.0;
// A holing putt must travel further than this (metres) to count as a long putt.
constexpr double LONG_PUTT_M = 12.0;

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

}  // namespace

RoundRange::RoundRange(FlowContext& ctx, FlagBeacon& beacon, std::function<void()> round_over)
    : _ctx(ctx),
      _beacon(beacon),
      _round_over(std::move(round_over)),
      _state(std::make_unique<GameState>(ctx.random)) {}

// ---- Round and hole set-up ---------------------------------------------------------------------

void RoundRange::start(const Course& course) {
  _state = std::make_unique<GameState>(_ctx.random, course);
  _ctx.audio.start_ambience(_state->weather.rain);
  std::string best = best_round_sentence(load_history(_ctx.player.history_path()), course);
  _ctx.speak("Comienza una ronda nueva en " + std::string(course.name) +
             ", seis hoyos. Clima de hoy: " + describe_weather(_state->weather) + ". " + best +
             " Pulsa H en cualquier momento para escuchar los controles, y Escape para volver al "
             "menú principal.");
  // The first hole waits behind the round's announcement; its beacon starts at once.
  setup_hole(0, false);
}

void RoundRange::setup_hole(int index, bool interrupt) {
  _state->setup_hole(index);
  _ctx.audio.set_wind_level(_state->wind.speed);
  _ctx.set_phase(Phase::idle);
  _green_slope_announced = false;
  _ctx.refresh_labels();
  _ctx.speak(hole_announcement(*_state), interrupt);
  _beacon.start(*this);
}

// ---- Club, aim and status ----------------------------------------------------------------------

void RoundRange::cycle_club() { cycle_ball_club(_ctx, *_state); }

void RoundRange::reset_aim() { reset_ball_aim(_ctx, *_state); }

void RoundRange::announce_status() { _ctx.speak(ball_status_text(*_state)); }

void RoundRange::show_status() const { show_ball_status(_ctx, *_state); }

// ---- Shots -------------------------------------------------------------------------------------

void RoundRange::play_shot(double power, double swing_error) {
  const ShotResult result = _state->resolve_shot(power, swing_error);
  const StruckBall ball{.club = result.club,
                        .dist = result.dist,
                        .pan = result.pan,
                        .in_water = result.landed_in_water,
                        .bounce_rate = landing_rate(result.new_lie)};
  play_struck_ball(_ctx.audio, _ctx.timers, _ctx.random, ball,
                   [this, result] { _finish_shot_announcement(result); });
}

void RoundRange::_finish_shot_announcement(const ShotResult& result) {
  const GameState& s = *_state;
  _ctx.speak(shot_announcement(result, s, _green_slope_announced));
  _ctx.refresh_labels();

  if (result.club->id == "driver" && result.dist > LONG_DRIVE_M) {
    _ctx.player.check_achievement("buen_conductor");
  }
  if (result.holed) {
    const bool long_putt = result.club->is_putter() && result.dist > LONG_PUTT_M;
    const bool ace = s.strokes_this_hole == 1;
    complete_hole(long_putt, ace);
    return;
  }
  _ctx.set_phase(Phase::idle);
  _ctx.refresh_labels();
  _beacon.start(*this);
}

// ---- Hole completion ---------------------------------------------------------------------------

void RoundRange::complete_hole(bool long_putt, bool ace) {
  _ctx.set_phase(Phase::holeComplete);
  _ctx.refresh_labels();
  _done_hole = &_state->hole();
  _ctx.timers.after(APPLAUSE_DELAY_MS,
                    [this] { _ctx.audio.play_one_shot("applause", 0.0, APPLAUSE_GAIN, 1.0); });
  _done_strokes = _state->strokes_this_hole;
  _done_score_name = _state->complete_hole();
  _done_long_putt = long_putt;
  _done_ace = ace;
  _hole_awards_pending = true;
  // The last hole finishes the round: it is stored now, not when the summary is spoken 4.2 s
  // later, so that closing the window meanwhile loses nothing.
  if (_state->hole_index + 1 >= static_cast<int>(_state->holes.size())) {
    _ctx.player.store_finished_round(*_state);
  }
  _ctx.timers.after(HOLE_RESULT_DELAY_MS, [this] { announce_hole_done(); });
  _ctx.timers.after(ADVANCE_DELAY_MS, [this] { advance(); });
}

void RoundRange::announce_hole_done() {
  if (_done_hole == nullptr) return;
  // The full stop follows the name even after "¡Águila!" and "¡Albatros!".
  _ctx.speak("Hoyo " + std::to_string(_done_hole->number) + " completado en " +
             std::to_string(_state->strokes_this_hole) + " golpes: " + _done_score_name + ".");
  _award_hole(true);
}

void RoundRange::_award_hole(bool announce) {
  if (!_hole_awards_pending) return;
  _hole_awards_pending = false;
  switch (under_par(_done_strokes, _done_hole->par)) {
    case UnderPar::birdie:
      _ctx.player.award("primer_birdie", announce);
      break;
    case UnderPar::eagle_or_better:
      _ctx.player.award("primera_aguila", announce);
      break;
    case UnderPar::none:
      break;
  }
  if (_done_ace) _ctx.player.award("hoyo_en_uno", announce);
  if (_done_long_putt) _ctx.player.award("as_del_putt", announce);
}

void RoundRange::advance() {
  const int next = _state->hole_index + 1;
  if (next < static_cast<int>(_state->holes.size())) {
    // Queued: the hole's result and its achievements are heard out first; any key still
    // interrupts them.
    setup_hole(next, false);
  } else {
    _round_over();
  }
}

}  // namespace brivelo

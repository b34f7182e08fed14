// A game with friends' range. UI thread only (see friends_range.h).
#include "play/friends_range.h"

#include <utility>

#include "game/describe.h"
#include "game/friends_texts.h"
#include "play/ball_in_play.h"
#include "play/flow_texts.h"
#include "play/shot_playback.h"

namespace brivelo {

// Runs a shared game turn by turn. play_shot asks the game for the shot and plays the ball's
// sounds; their callback announces the result and either opens the next turn or, when the ball
// dropped, arms timers for the applause, the score and what follows. _in_play selects the ball
// that state() gives to the club, aim and status calls; it moves only when a game, a hole or a
// turn begins, so start must come before any of them. After the last hole the finished game is
// written first and its result is spoken later.
FriendsGameRecord friends_record(const FriendsGame& game, std::string date) {
  FriendsGameRecord record;
  record.date = std::move(date);
  record.course_id = std::string(game.course().id);
  for (const FriendsPlayer& player : game.players()) {
    FriendsPlayerRecord& kept = record.players.emplace_back();
    kept.name = player.name;
    kept.total_strokes = player.state.total_strokes;
    for (const ScorecardEntry& entry : player.state.scorecard) kept.strokes.push_back(entry.strokes);
  }
  return record;
}

// ---- Game and hole set-up ----------------------------------------------------------------------

void FriendsRange::start(const Course& course, const std::vector<std::string>& names) {
  _game = std::make_unique<FriendsGame>(_ctx.random, course, names);
  _in_play = 0;
  // _finish speaks about this game's store, so the outcome of the last one must go. _unsaved
  // stays, which lets retry_store still write an earlier game the disk refused.
  _saved.reset();
  _ctx.audio.start_ambience(_game->weather().rain);
  _ctx.speak("Comienza una partida con amigos en " + std::string(course.name) +
             ", seis hoyos. Juegan " + join_names(names) + ". Clima de hoy: " +
             describe_weather(_game->weather()) +
             ". Pulsa H en cualquier momento para escuchar los controles, y Escape dos veces "
             "para volver al menú principal.");
  setup_hole(0, false);
}

void FriendsRange::setup_hole(int index, bool interrupt) {
  _game->setup_hole(index);
  _ctx.audio.set_wind_level(_game->wind().speed);
  _slope_told.assign(_game->players().size(), false);
  // Set before the hole is announced, because state() would otherwise still point at whoever
  // played last on the previous hole.
  _in_play = *_game->current();
  // Every ball is on the tee: the hole sounds the same for everyone.
  _ctx.speak(hole_announcement(state()), interrupt);
  _begin_turn(false);
}

void FriendsRange::_begin_turn(bool interrupt) {
  _in_play = *_game->current();
  _ctx.set_phase(Phase::idle);
  _ctx.refresh_labels();
  _ctx.speak(turn_announcement(_game->players()[_in_play]), interrupt);
  _beacon.start(*this);
}

// ---- Club, aim and status ----------------------------------------------------------------------

void FriendsRange::cycle_club() { cycle_ball_club(_ctx, state()); }

void FriendsRange::reset_aim() { reset_ball_aim(_ctx, state()); }

// As for a ball alone: whose ball it is, the turn's announcement has said.
void FriendsRange::announce_status() { _ctx.speak(ball_status_text(state())); }

void FriendsRange::show_status() const { show_ball_status(_ctx, state()); }

// ---- Shots -------------------------------------------------------------------------------------

void FriendsRange::play_shot(double power, double swing_error) {
  const FriendsShot shot = _game->play_shot(power, swing_error);
  const ShotResult& result = shot.result;
  const StruckBall ball{.club = result.club,
                        .dist = result.dist,
                        .pan = result.pan,
                        .in_water = result.landed_in_water,
                        .bounce_rate = landing_rate(result.new_lie)};
  // The callback takes its own copy of the shot, since play_shot's local may be gone by the time
  // the ball's sounds end.
  play_struck_ball(_ctx.audio, _ctx.timers, _ctx.random, ball, [this, shot] { _after_shot(shot); });
}

void FriendsRange::_after_shot(const FriendsShot& shot) {
  // An element of a vector of bool is no real bool, so the flag goes through a local and is
  // written back. state() is still the striker's ball here, as _in_play moves on only when the
  // next turn begins.
  bool slope_told = _slope_told[shot.player];
  _ctx.speak(shot_announcement(shot.result, state(), slope_told));
  _slope_told[shot.player] = slope_told;
  if (shot.score_name) {
    _holed_out(shot);
    return;
  }
  // The next turn waits behind the shot's announcement.
  _begin_turn(false);
}

void FriendsRange::_holed_out(const FriendsShot& shot) {
  _ctx.set_phase(Phase::holeComplete);
  _ctx.refresh_labels();
  _ctx.timers.after(APPLAUSE_DELAY_MS,
                    [this] { _ctx.audio.play_one_shot("applause", 0.0, APPLAUSE_GAIN, 1.0); });
  const std::string holed = holed_out_text(_game->players()[shot.player], *shot.score_name);
  const bool hole_over = _game->hole_over();
  // The score's words are made now and copied in, while the hole's result is composed when the
  // timer fires. It follows the score only if this ball was the last one in.
  _ctx.timers.after(HOLE_RESULT_DELAY_MS, [this, holed, hole_over] {
    _ctx.speak(holed, false);
    if (hole_over) _ctx.speak(hole_result_text(*_game), false);
  });
  if (!hole_over) {
    _ctx.timers.after(NEXT_TURN_AFTER_HOLED_MS, [this] { _begin_turn(false); });
    return;
  }
  // The last hole's end stores the game at once, so that closing the window meanwhile loses
  // nothing.
  if (_game->round_over()) _store();
  _ctx.timers.after(ADVANCE_DELAY_MS, [this] {
    if (_game->round_over()) {
      _finish();
    } else {
      setup_hole(_game->hole_index() + 1, false);
    }
  });
}

// ---- The round's end ---------------------------------------------------------------------------

void FriendsRange::_store() {
  FriendsGameRecord record = friends_record(*_game, _ctx.player.local_date_time());
  _saved = save_friends_game(_ctx.player.friends_path(), record);
  if (!_saved->stored) _unsaved = std::move(record);
}

void FriendsRange::retry_store() {
  // A second refusal keeps the record for another try; success drops it, so a later call does not
  // write the same game again.
  if (_unsaved && save_friends_game(_ctx.player.friends_path(), *_unsaved).stored) _unsaved.reset();
}

void FriendsRange::_finish() {
  _beacon.stop();
  _ctx.set_phase(Phase::roundComplete);
  _ctx.refresh_labels();
  std::string text = round_result_text(*_game);
  if (_saved && !_saved->stored) text += " " + std::string(FRIENDS_GAME_NOT_SAVED);
  if (_saved && _saved->set_aside_as) text += " " + friends_set_aside_text(*_saved->set_aside_as);
  _ctx.speak(text, false);
  _ctx.speak(std::string(ROUND_END_PROMPT), false);
}

}  // namespace brivelo

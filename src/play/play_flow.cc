// The play flow's front end: construction, start-up and closing, the keys every phase shares,
// the hand-over of every other key to the current phase's screen, and the switches between
// screens. UI thread only (see play_flow.h).
#include "play/play_flow.h"

#include <algorithm>
#include <string>
#include <utility>

#include "history/history.h"

namespace brivelo {

namespace {

// Keys are accepted this long after boot, so a key still down from starting the game (or a
// hurried first press) does not act before the menu has been heard.
constexpr int INPUT_GATE_MS = 500;

// Held-set identities: raw hardware codes are tagged above the 32 bits of a key code, so a raw
// code never collides with a key code.
constexpr std::uint64_t RAW_KEY_TAG = std::uint64_t{1} << 32;

}  // namespace

PlayFlow::PlayFlow(PlayFlowDeps deps)
    : _ctx(deps),
      _announce_personal_folder(deps.announce_personal_folder),
      _announce_nothing_writable(deps.announce_nothing_writable),
      _speech_keys_note(std::move(deps.speech_keys_note)),
      _hole(_ctx, [this] { show_menu(true); }, [this] { finish_round(); }) {}

// ---- Start-up and closing ----------------------------------------------------------------------

void PlayFlow::boot() {
  _ctx.player.apply_settings();  // the menu's first words already in the player's voice
  show_menu(true);
  // Queued after the menu's introduction, each once per run.
  if (_announce_personal_folder) _ctx.speak(std::string(PERSONAL_FOLDER_NOTICE), false);
  if (_announce_nothing_writable) _ctx.speak(std::string(NOTHING_WRITABLE_NOTICE), false);
  _ctx.player.tell_start_notices();
  _ctx.timers.after(INPUT_GATE_MS, [this] { _input_ready = true; });
}

void PlayFlow::on_close() {
  stop_beacon();
  // Nothing earned is given up while the program can still store it: a hole or round just
  // completed has its achievements unlocked now, even though they were never told.
  if (_ctx.phase() == Phase::holeComplete) {
    _hole.round().award_hole_silently();
    _round_end.award_silently(_hole.round().state());
  }
  _ctx.player.retry_on_close();
  _hole.friends().retry_store();
}

void PlayFlow::on_sound_output_lost() { _ctx.speak(std::string(SOUND_OUTPUT_LOST_TEXT), false); }

void PlayFlow::on_sound_output_missing() { _ctx.speak(std::string(SOUND_OUTPUT_MISSING_TEXT), false); }

// ---- Key front end -----------------------------------------------------------------------------

std::uint64_t PlayFlow::_held_key(int key_code, std::uint32_t raw_key_code) {
  if (raw_key_code != 0) return RAW_KEY_TAG | raw_key_code;
  return static_cast<std::uint32_t>(key_code);
}

void PlayFlow::on_key_down(int key_code, std::uint32_t raw_key_code, std::optional<double> pressed_at) {
  if (!_input_ready) return;
  // An auto-repeat of a key that is held down acts no more, nor types again.
  _char_may_type = _keys_down.insert(_held_key(key_code, raw_key_code)).second;
  if (!_char_may_type) return;
  if (key_code != KEY_ESCAPE && !is_lone_modifier(key_code)) _hole.other_key();
  if (key_code == KEY_F1) {
    _ctx.speak(std::string(CONTROLS_TEXT));
    return;
  }
  if (_speech_keys(key_code)) return;
  // Never later than now: a key cannot have gone down after it is handled.
  if (pressed_at) _ctx.key_pressed_at(std::min(*pressed_at, _ctx.clock.now()));
  _route_key(key_code);
  _ctx.key_pressed_at(std::nullopt);
}

void PlayFlow::on_char(char32_t character) {
  if (!std::exchange(_char_may_type, false)) return;
  if (_ctx.phase() == Phase::friendssetup) _friends_setup.on_char(character);
}

void PlayFlow::on_key_up(int key_code, std::uint32_t raw_key_code) {
  _keys_down.erase(_held_key(key_code, raw_key_code));
  // A key-down that came without its raw code is released by its key code as well.
  _keys_down.erase(_held_key(key_code, 0));
}

void PlayFlow::_route_key(int key_code) {
  switch (_ctx.phase()) {
    case Phase::roundComplete:
      _round_end.on_key(key_code);
      return;
    case Phase::menu:
      _menu.on_key(key_code);
      return;
    case Phase::soundschool:
      _school.on_key(key_code);
      return;
    case Phase::courseselect:
      _courses.on_key(key_code);
      return;
    case Phase::calibration:
      _calibration.on_key(key_code);
      return;
    case Phase::friendssetup:
      _friends_setup.on_key(key_code);
      return;
    case Phase::idle:
    case Phase::charging:
    case Phase::timing:
    case Phase::resolving:
    case Phase::holeComplete:
      _hole.on_key(key_code);
      return;
  }
}

bool PlayFlow::_speech_keys(int key_code) {
  switch (key_code) {
    case KEY_PAGEUP:
      _ctx.messages.older();
      return true;
    case KEY_PAGEDOWN:
      _ctx.messages.newer();
      return true;
    // Not Home and End: in every list they go to the first and the last row. Not while a
    // name is typed: P and U are letters of it.
    case KEY_P:
      if (wants_characters()) return false;
      _ctx.messages.oldest();
      return true;
    case KEY_U:
      if (wants_characters()) return false;
      _ctx.messages.newest();
      return true;
    case KEY_F2:
      _ctx.speak(_speech_keys_note.empty() ? std::string(SPEECH_KEYS_TEXT)
                                           : std::string(SPEECH_KEYS_TEXT) + " " + _speech_keys_note);
      return true;
    case KEY_F5:
      change_voice_speed(-1);
      return true;
    case KEY_F6:
      change_voice_speed(+1);
      return true;
    case KEY_F7:
      change_voice_volume(-1);
      return true;
    case KEY_F8:
      change_voice_volume(+1);
      return true;
    case KEY_F9:
      change_sound_volume(-1);
      return true;
    case KEY_F10:
      change_sound_volume(+1);
      return true;
    default:
      return false;
  }
}

// ---- Switching screens -------------------------------------------------------------------------

void PlayFlow::show_menu(bool intro) {
  enter_menu_silently();
  _menu.speak_first_row(intro);
}

void PlayFlow::enter_menu_silently() {
  stop_beacon();
  _hole.use_round();
  _menu.enter();
}

void PlayFlow::return_to_menu() {
  _ctx.set_menu_label("");
  show_menu(true);
}

void PlayFlow::begin_play_flow() {
  std::vector<const Course*> unlocked = _ctx.player.unlocked_courses(load_history(_ctx.player.history_path()));
  if (unlocked.size() == 1) {
    _ctx.audio.stop_menu_music();
    start_game(*unlocked.front());
    return;
  }
  show_course_select(std::move(unlocked));
}

void PlayFlow::start_game(const Course& course) {
  _ctx.set_menu_label("");
  _hole.play_round(course);
}

void PlayFlow::choose_friends_course(const std::vector<std::string>& names) {
  std::vector<const Course*> unlocked = _ctx.player.unlocked_courses(load_history(_ctx.player.history_path()));
  if (unlocked.size() == 1) {
    _ctx.audio.stop_menu_music();
    start_friends_game(*unlocked.front(), names);
    return;
  }
  _courses.show(std::move(unlocked),
                {.play = [this, names](const Course& course) { start_friends_game(course, names); },
                 .back = [this] { _friends_setup.reopen_last_name(); }});
}

void PlayFlow::start_friends_game(const Course& course, const std::vector<std::string>& names) {
  _ctx.set_menu_label("");
  _hole.play_friends(course, names);
}

void PlayFlow::finish_round() {
  stop_beacon();
  _round_end.finish(_hole.round().state());
}

void PlayFlow::show_calibration() {
  stop_beacon();
  _calibration.show();
}

}  // namespace brivelo

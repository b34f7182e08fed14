// The play flow: every phase, key and operation of the game between the keyboard and the
// player's ears, without any GUI toolkit. It is the one door both shells (the desktop window
// and the browser page) drive: the key front end (the input gate, held keys, F1, the message
// history and the voice and volume keys), the screen of the current phase, and closing. Each
// screen owns its phase's state and keys; they share one context (flow_context.h):
//   menu_screen           the main menu, the controls help, the history and achievement reports
//   sound_school_screen   the sound school
//   course_select_screen  course selection
//   friends_setup_screen  a game with friends' set-up: the number of players, their names
//   hole_screen           a round's hole or the practice range: keys, swing, beacon, aim
//     round_range         the round: hole set-up, shots played out and told, hole completion
//     friends_range       a game with friends: turns, each ball played out, results
//     practice_range      the practice range
//   calibration_screen    the swing's calibration to the player's headphones
//   round_end_screen      the round summary, its store and achievements
// It reaches sound, speech, time, timers and the visible labels only through the ports it is
// given (AudioOut, SpeechOut, Clock, Scheduler, View) and the data files through their paths.
//
// Threading: everything runs on the UI thread. The shell calls boot(), on_key_down(),
// on_char(), on_key_up() and on_close(); timers armed through the Scheduler call back on the same thread,
// one after another, so nothing is locked. The one exception: when the shell allows it, a
// round's end stores a very long history on a thread of its own (see player_data.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "game/clubs.h"
#include "game/courses.h"
#include "game/game_state.h"
#include "play/calibration.h"
#include "play/calibration_screen.h"
#include "play/course_select_screen.h"
#include "play/flow_context.h"
#include "play/flow_texts.h"
#include "play/friends_setup_screen.h"
#include "play/hole_screen.h"
#include "play/keys.h"
#include "play/menu_screen.h"
#include "play/message_history.h"
#include "play/phases.h"
#include "play/round_end_screen.h"
#include "play/screen_switch.h"
#include "play/sound_school_screen.h"
#include "play/swing.h"
#include "play/view.h"
#include "settings/settings.h"

namespace brivelo {

class PlayFlow final : private ScreenSwitch {
 public:
  // Builds the first round state (first course, weather drawn), reads the unlocked achievements
  // (an unreadable file counts as none) and the settings (an unreadable file gives the
  // defaults). Shows nothing and arms no timer. Destroying it cancels every timer still pending.
  explicit PlayFlow(PlayFlowDeps deps);
  PlayFlow(const PlayFlow&) = delete;
  PlayFlow& operator=(const PlayFlow&) = delete;

  // ---- Start-up, keys, closing ----------------------------------------------------------------
  // Applies the stored settings, shows the main menu with its introduction, queues
  // PERSONAL_FOLDER_NOTICE and NOTHING_WRITABLE_NOTICE when the deps ask for them and the
  // notices about damaged or unusable files, and opens the input gate 500 ms later.
  void boot();
  // The key front end: input gate, repeat guard, F1, the message history and settings keys,
  // then the current phase's screen. raw_key_code is the hardware key code (0 when unknown);
  // when non-zero it identifies the held key, so a key-up that arrives with another key code
  // (keypad with NumLock) still releases it. pressed_at is the instant the key went down on
  // the flow's clock, when the shell knows it (a busy UI thread then adds nothing to the
  // swing); absent, the key counts as pressed now.
  void on_key_down(int key_code, std::uint32_t raw_key_code = 0,
                   std::optional<double> pressed_at = std::nullopt);
  // A character typed (a Unicode code point), sent by the shell after the key-down that typed
  // it: it types a letter where a name is being entered, and is ignored elsewhere. A key held
  // down types once, as it acts once.
  void on_char(char32_t character);
  // A name is being typed: the shell sends the typed characters (see on_char).
  bool wants_characters() const { return _friends_setup.typing(); }
  // The name being typed as it stands, for a shell's own text field (empty when none is).
  std::string typed_name() const { return _friends_setup.typed(); }
  // Forgets a held key, whether or not the input gate is open.
  void on_key_up(int key_code, std::uint32_t raw_key_code = 0);
  // The window lost the keyboard: every held key is forgotten, since their key-ups will never
  // come, so the next press of any of them acts.
  void on_focus_lost() { _keys_down.clear(); }
  // The window is closing: stops the flag beacon, unlocks the achievements of a hole completed
  // but not yet told, and makes a last attempt to store rounds, achievements and settings whose
  // earlier save failed (a failure now is ignored: the files stay as they were). A round whose
  // last hole is complete is already stored.
  void on_close();
  // The sound output has been gone for a while (the shell tries to bring it back): tells the
  // player once per loss, queued behind what is being spoken; the phase is left alone.
  void on_sound_output_lost();
  // The game started without any sound output (the shell keeps trying to open one, and the
  // music asked for meanwhile starts when it does): tells the player once, queued behind what
  // is being spoken (at start, the menu's introduction); the phase is left alone.
  void on_sound_output_missing();

  // ---- The screens' operations (see each screen's header) -----------------------------------
  // Makes the menu current (beacon and ambience stopped, the round's range, row 0, music
  // running) and speaks row 0, after the introduction when intro is true.
  void show_menu(bool intro = false) override;
  // The menu current without a word: the caller says what the player hears.
  void enter_menu_silently() override;
  // Empties menu_label, then show_menu with its introduction.
  void return_to_menu() override;
  void menu_move(int delta) { _menu.move(delta); }
  void menu_select(int row) { _menu.select(row); }
  void menu_activate() { _menu.activate(); }
  void speak_achievements() { _menu.speak_achievements(); }
  void speak_history() { _menu.speak_history(); }

  void show_soundschool() override { _school.show(); }
  void soundschool_move(int delta) { _school.move(delta); }
  void soundschool_replay() { _school.replay(); }

  // From the menu's play row: starts a round at once (one course unlocked) or opens the list.
  void begin_play_flow() override;
  void show_course_select(std::vector<const Course*> unlocked) { _courses.show(std::move(unlocked)); }
  void course_select_move(int step) { _courses.move(step); }
  void course_select_at(std::size_t index) { _courses.highlight(index); }
  void course_select_confirm(std::optional<std::size_t> index = std::nullopt) { _courses.confirm(index); }
  // Builds and announces a new round on the course, then prepares hole 0.
  void start_game(const Course& course) override;

  // From the menu's "Jugar con amigos": the number of players asked.
  void show_friends_setup() override { _friends_setup.show(); }
  // Every name entered: the game starts at once (one course unlocked) or the list opens;
  // Escape from the list asks the last name again.
  void choose_friends_course(const std::vector<std::string>& names) override;
  // Builds and announces a game with friends on the course, then prepares hole 0.
  void start_friends_game(const Course& course, const std::vector<std::string>& names);
  // The game with friends in play or last played; nullptr before the first.
  const FriendsGame* friends_game() const { return _hole.friends().game(); }
  std::size_t player_in_play() const { return _hole.range().player_in_play(); }
  void setup_hole(int index, bool interrupt = true) { _hole.round().setup_hole(index, interrupt); }

  void announce_full_status() { _hole.announce_full_status(); }
  void start_beacon() { _hole.start_beacon(); }
  void stop_beacon() { _hole.stop_beacon(); }
  void cycle_club() { _hole.cycle_club(); }
  void adjust_aim(int step) { _hole.adjust_aim(step); }
  void reset_aim() { _hole.reset_aim(); }

  static double _power_wave(double elapsed, double max_charge) {
    return Swing::power_wave(elapsed, max_charge);
  }
  void start_charge() { _hole.swing().start_charge(); }
  void lock_power() { _hole.swing().lock_power(); }
  void start_timing() { _hole.swing().start_timing(); }
  void swing_tap() { _hole.swing().swing_tap(); }

  // Plays a round's or a practice shot out with the swing's power (the phase resolving).
  void resolve_shot(double swing_error) { _hole.round().play_shot(_hole.swing().power(), swing_error); }
  void resolve_practice_shot(double swing_error) {
    _hole.practice().play_shot(_hole.swing().power(), swing_error);
  }
  void complete_hole(bool long_putt = false, bool ace = false) {
    _hole.round().complete_hole(long_putt, ace);
  }
  void announce_hole_done() { _hole.round().announce_hole_done(); }
  void advance() { _hole.round().advance(); }
  // Speaks the round summary, stores the round, awards the end-of-round achievements.
  void finish_round();

  // Enters the range with Driver aimed straight and speaks its introduction.
  void show_practice() override { _hole.play_practice(); }
  // From the menu's row: every other sound stopped, the instruction spoken, then twelve clicks.
  void show_calibration() override;

  void change_voice_speed(int step) { _ctx.player.change_voice_speed(step); }
  void change_voice_volume(int step) { _ctx.player.change_voice_volume(step); }
  void change_sound_volume(int step) { _ctx.player.change_sound_volume(step); }

  // ---- Read access for the shell and tests ------------------------------------------------------
  Phase phase() const { return _ctx.phase(); }
  Mode mode() const { return _hole.range().mode(); }
  int menu_index() const { return _menu.index(); }
  int lesson_index() const { return _school.index(); }
  const std::vector<const Course*>& course_options() const { return _courses.options(); }
  std::size_t course_select_index() const { return _courses.index(); }
  bool green_slope_announced() const { return _hole.round().green_slope_announced(); }
  const Club& practice_club() const { return *_hole.practice().club(); }
  int practice_aim() const { return _hole.practice().aim(); }
  const std::set<std::string>& unlocked_achievements() const { return _ctx.player.unlocked(); }
  double charge_start() const { return _hole.swing().charge_start(); }
  double charge_power() const { return _hole.swing().power(); }
  double timing_start() const { return _hole.swing().timing_start(); }
  bool input_ready() const { return _input_ready; }
  std::size_t keys_held() const { return _keys_down.size(); }
  bool beacon_pending() const { return _hole.beacon().pending(); }
  bool charge_pending() const { return _hole.swing().charge_pending(); }
  bool timing_pending() const { return _hole.swing().timing_pending(); }
  bool calibration_pending() const { return _calibration.pending(); }
  // Every text spoken so far (the last MESSAGE_HISTORY_SIZE) and the review position.
  const MessageHistory& messages() const { return _ctx.messages; }
  const Settings& settings() const { return _ctx.player.settings(); }
  // The ball in play: the current or last round alone, or in a game with friends the ball of
  // the player whose turn it is. Tests may change it to set up a position.
  GameState& state() { return _hole.ball(); }
  const GameState& state() const { return _hole.ball(); }

 private:
  friend class PlayFlowPeer;  // tests only (src/play/testing)

  // Identity of a key in the held set: the raw hardware code when known, else the key code.
  static std::uint64_t _held_key(int key_code, std::uint32_t raw_key_code);
  // Hands the key to the screen of the current phase.
  void _route_key(int key_code);
  // The keys that act alike in every phase and never change it: Page Up, Page Down, P and U
  // (the message history), F2 and F5 to F10. False for any other key.
  bool _speech_keys(int key_code);

  FlowContext _ctx;  // first: the screens' timers are cancelled before the context goes
  bool _announce_personal_folder;
  bool _announce_nothing_writable;
  std::string _speech_keys_note;
  bool _input_ready = false;                     // false until 500 ms after boot
  std::unordered_set<std::uint64_t> _keys_down;  // held keys (see _held_key)
  bool _char_may_type = false;  // a fresh key-down came since the last typed character

  // The screens, members so that one switching to another inside its own key handler lives on.
  HoleScreen _hole;
  MenuScreen _menu{_ctx, *this};
  SoundSchoolScreen _school{_ctx, *this};
  CourseSelectScreen _courses{_ctx, *this};
  FriendsSetupScreen _friends_setup{_ctx, *this};
  CalibrationScreen _calibration{_ctx, *this};
  RoundEndScreen _round_end{_ctx, *this};
};

}  // namespace brivelo

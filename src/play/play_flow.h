// The play flow: every phase, key and operation of the game between the keyboard and the
// player's ears, without any GUI toolkit. It owns the interaction state (phase, mode, cursors,
// held keys, the stoppable timers), the current round state and the unlocked achievements.
// It reaches sound, speech, time, timers and the visible labels only through the ports it is
// given (AudioOut, SpeechOut, Clock, Scheduler, View) and the data files through their paths.
//
// Threading: everything runs on the UI thread. The shell calls boot(), on_key_down(),
// on_key_up() and on_close(); timers armed through the Scheduler call back on the same thread,
// one after another, so nothing is locked.
//
// The operations are split over several files by topic:
//   play_flow.cc            construction, the key front end, the status labels, timers
//   play_flow_menu.cc       main menu, controls help, history and achievement reports, awards
//   play_flow_school.cc     the sound school
//   play_flow_course.cc     course selection, round start, hole set-up
//   play_flow_hole.cc       hole keys, full status, club and aim, the flag beacon
//   play_flow_swing.cc      three-tap swing
//   play_flow_shot.cc       shot playback and announcement in a round
//   play_flow_completion.cc hole and round completion
//   play_flow_practice.cc   the practice range
//   play_flow_settings.cc   the message history keys, voice and volume settings, F2
//   play_flow_calibration.cc the swing's calibration to the player's headphones
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "game/clubs.h"
#include "game/courses.h"
#include "game/game_state.h"
#include "game/lies.h"
#include "game/random.h"
#include "game/shot.h"
#include "history/history.h"
#include "play/message_history.h"
#include "ports/audio_out.h"
#include "ports/clock.h"
#include "ports/speech_out.h"
#include "settings/settings.h"

namespace brivelo {

// ---------------------------------------------------------------------------------------------
// Key codes. The numbers equal wxWidgets' WXK_* codes (wx/defs.h, 3.2) so that the shell hands
// key codes through unchanged; the shell static_asserts that they match.
inline constexpr int KEY_BACK = 8;            // WXK_BACK
inline constexpr int KEY_RETURN = 13;         // WXK_RETURN
inline constexpr int KEY_ESCAPE = 27;         // WXK_ESCAPE
inline constexpr int KEY_SPACE = 32;          // WXK_SPACE
inline constexpr int KEY_SHIFT = 306;         // WXK_SHIFT
inline constexpr int KEY_ALT = 307;           // WXK_ALT (also AltGr, see the shell)
inline constexpr int KEY_CONTROL = 308;       // WXK_CONTROL
inline constexpr int KEY_CAPITAL = 311;       // WXK_CAPITAL (Caps Lock)
inline constexpr int KEY_END = 312;           // WXK_END
inline constexpr int KEY_HOME = 313;          // WXK_HOME
inline constexpr int KEY_LEFT = 314;          // WXK_LEFT
inline constexpr int KEY_UP = 315;            // WXK_UP
inline constexpr int KEY_RIGHT = 316;         // WXK_RIGHT
inline constexpr int KEY_DOWN = 317;          // WXK_DOWN
inline constexpr int KEY_NUMPAD0 = 324;       // WXK_NUMPAD0
inline constexpr int KEY_F1 = 340;            // WXK_F1
inline constexpr int KEY_F2 = 341;            // WXK_F2
inline constexpr int KEY_F5 = 344;            // WXK_F5
inline constexpr int KEY_F6 = 345;            // WXK_F6
inline constexpr int KEY_F7 = 346;            // WXK_F7
inline constexpr int KEY_F8 = 347;            // WXK_F8
inline constexpr int KEY_F9 = 348;            // WXK_F9
inline constexpr int KEY_F10 = 349;           // WXK_F10
inline constexpr int KEY_NUMLOCK = 364;       // WXK_NUMLOCK
inline constexpr int KEY_SCROLL = 365;        // WXK_SCROLL (Scroll Lock)
inline constexpr int KEY_PAGEUP = 366;        // WXK_PAGEUP
inline constexpr int KEY_PAGEDOWN = 367;      // WXK_PAGEDOWN
inline constexpr int KEY_NUMPAD_ENTER = 370;  // WXK_NUMPAD_ENTER
inline constexpr int KEY_NUMPAD_INSERT = 384; // WXK_NUMPAD_INSERT (keypad 0 with NumLock off)
inline constexpr int KEY_WINDOWS_LEFT = 393;  // WXK_WINDOWS_LEFT (Super)
inline constexpr int KEY_WINDOWS_RIGHT = 394; // WXK_WINDOWS_RIGHT
// Letters arrive as their upper-case character whatever Shift says; the main 0 as '0'.
inline constexpr int KEY_0 = '0';
inline constexpr int KEY_C = 'C';
inline constexpr int KEY_H = 'H';
inline constexpr int KEY_I = 'I';
inline constexpr int KEY_M = 'M';
inline constexpr int KEY_P = 'P';
inline constexpr int KEY_U = 'U';

// Shift, Ctrl, Alt, AltGr, Super and the lock keys: pressed alone they ask for nothing (the Alt
// of Alt+Tab, a Shift touched by accident), so they never end the round summary.
bool is_lone_modifier(int key_code);

// ---------------------------------------------------------------------------------------------
// Phases and modes.
enum class Phase : std::uint8_t {
  menu,           // the main menu is current
  courseselect,   // the player chooses a course
  soundschool,    // the sound school is current
  idle,           // ready to swing; the beacon runs in a round
  charging,       // the power tone runs
  timing,         // the timing tick runs
  resolving,      // the shot is being played out
  holeComplete,   // the ball is holed; applause and the hole result follow
  roundComplete,  // the round summary has been spoken; any key returns to the menu
  calibration,    // steady clicks: the player presses Space on each one they hear
};

// round: menu, course selection, sound school and a round; practice: on the range.
enum class Mode : std::uint8_t { round, practice };

struct PhaseName {
  Phase phase;
  std::string_view id;    // "menu", "courseselect", ..., "holeComplete"
  std::string_view text;  // shown in the status field "phase", e.g. "Menú principal"
};
extern const std::array<PhaseName, 10> PHASE_NAMES;
// The shown text of a phase (its identifier for a phase missing from PHASE_NAMES).
std::string_view phase_name(Phase phase);
std::string_view phase_id(Phase phase);

// ---------------------------------------------------------------------------------------------
// Status fields, in the order the window shows them.
struct StatusField {
  std::string_view key;      // "hole", "par", ..., "phase"
  std::string_view caption;  // "Hoyo", "Par", ...; the window shows it followed by ':'
};
extern const std::array<StatusField, 10> STATUS_FIELDS;
// What every value label shows before the first refresh: the em dash U+2014.
inline constexpr std::string_view EMPTY_VALUE = "\u2014";

// ---------------------------------------------------------------------------------------------
// Main menu.
enum class MenuAction : std::uint8_t {
  play, practice, help, sounds, achievements, history, calibrate, quit
};
struct MenuItem {
  MenuAction action;
  std::string_view key;   // "play", "practice", ...
  std::string_view text;  // spoken and shown, e.g. "Jugar una ronda nueva"
};
extern const std::array<MenuItem, 8> MENU_ITEMS;
// Spoken ahead of the first row when the menu is shown with its introduction (ends in a blank).
extern const std::string_view MENU_INTRO;
// The controls help, spoken by F1, H and the menu's "Controles".
extern const std::string_view CONTROLS_TEXT;
// Spoken when the sound output has been lost for a few seconds.
extern const std::string_view SOUND_OUTPUT_LOST_TEXT;
extern const std::string_view SOUND_OUTPUT_MISSING_TEXT;
// The keys of the message history and of the voice and volume settings, and what the menu's
// calibration is for, spoken by F2.
extern const std::string_view SPEECH_KEYS_TEXT;

// ---------------------------------------------------------------------------------------------
// Sound school.
struct SoundLesson {
  std::string_view sound;        // a sound of the bank
  double rate;                   // playback rate (>1 higher and shorter)
  std::string_view description;  // spoken and shown
};
extern const std::array<SoundLesson, 13> SOUND_LESSONS;

// ---------------------------------------------------------------------------------------------
// Calibration of the swing: how late the player hears the game's sounds.
inline constexpr int CALIBRATION_CLICKS = 12;
inline constexpr int CALIBRATION_CLICK_MS = 600;      // from one click to the next
inline constexpr int CALIBRATION_LEAD_IN_MS = 5000;   // the instruction is heard before the clicks
inline constexpr int CALIBRATION_IGNORED_CLICKS = 2;  // the player finds the beat on these
inline constexpr int CALIBRATION_MIN_PAIRS = 6;
inline constexpr double CALIBRATION_MAX_SPREAD_MS = 80.0;  // interquartile range of the delays
// A press belongs to the click it follows by -100 ms (a player ahead of the beat) up to 500 ms
// (past the longest offset kept); the window is shorter than the gap between two clicks, so a
// press never belongs to two.
inline constexpr int CALIBRATION_PAIR_FROM_MS = -100;
inline constexpr int CALIBRATION_PAIR_UNTIL_MS = 500;
// The menu comes back this long after the last click: a late press, even one past its window,
// never falls into the menu (where Space would start a round).
inline constexpr int CALIBRATION_END_MS = 1000;

// The timing tick's sound at `pan` (-1 full left .. +1 full right): the swing plays it, and the
// calibration plays it centred, so the delay measured is the delay of the sound the swing uses.
ToneParams timing_tick_tone(double pan);

// Spoken when the calibration begins, and when it keeps the old value.
extern const std::string_view CALIBRATION_INSTRUCTION;
extern const std::string_view CALIBRATION_TOO_FEW;
extern const std::string_view CALIBRATION_IRREGULAR;
// "Ajuste guardado: N milisegundos."
std::string calibration_saved_text(int offset_ms);

struct CalibrationResult {
  enum class Verdict : std::uint8_t { saved, too_few, irregular };
  Verdict verdict = Verdict::too_few;
  int offset_ms = 0;        // the median delay, rounded and limited to 0..400 (saved only)
  std::size_t pairs = 0;    // presses paired with a click after the ignored ones
  double median_ms = 0.0;   // of the paired delays (0 without pairs)
  double spread_ms = 0.0;   // their interquartile range (0 without pairs)
};

// Pairs each press with the click it follows within the pairing window (the first press of a
// click only; clicks and presses in seconds, ascending), leaves out the first ignored clicks,
// and judges the delays: too few pairs, too irregular, or the offset to keep.
CalibrationResult evaluate_calibration(const std::vector<double>& clicks,
                                       const std::vector<double>& presses);

// ---------------------------------------------------------------------------------------------
// What the player is told about the data files.
// Queued after the menu's introduction in the run that made the personal data folder.
inline constexpr std::string_view PERSONAL_FOLDER_NOTICE = "Tus partidas se guardarán en tu carpeta personal.";
// Told in the round summary, after the total, when the round could not be stored.
inline constexpr std::string_view ROUND_NOT_SAVED = "No se pudo guardar la ronda.";
// Queued after an achievement's announcement when the achievement could not be stored.
inline constexpr std::string_view ACHIEVEMENT_NOT_SAVED = "No se pudo guardar el logro.";
// Queued after the menu's introduction when no folder can be written in this run.
inline constexpr std::string_view NOTHING_WRITABLE_NOTICE =
    "No se podrán guardar tus rondas, logros ni ajustes en esta partida.";
// Queued after the menu's introduction when settings.json is there but could not be used.
inline constexpr std::string_view SETTINGS_LOST_NOTICE =
    "No se pudieron leer tus ajustes de voz y volumen; se usan los de siempre.";

// ---------------------------------------------------------------------------------------------
// What the play flow shows for sighted onlookers. The wx shell implements it with static texts.
class View {
 public:
  virtual ~View() = default;
  // Sets the value label of one status field (key from STATUS_FIELDS).
  virtual void set_status(std::string_view key, const std::string& value) = 0;
  // Sets the multi-line menu text; the shell lays the panel out again afterwards.
  virtual void set_menu_label(const std::string& text) = 0;
  // Asks the window to close as its close button does; the shell then calls on_close().
  virtual void request_close() = 0;
};

// Everything the play flow is built from. The references must outlive the PlayFlow.
struct PlayFlowDeps {
  AudioOut& audio;
  SpeechOut& speech;
  const Clock& clock;
  Scheduler& scheduler;
  View& view;
  UniformSource& random;                   // every random draw of the game
  std::filesystem::path history_path;      // history.json
  std::filesystem::path achievements_path; // achievements.json
  // The data folder was made in the player's personal folder in this run (the executable's
  // folder cannot be written): boot() tells the player so, once.
  bool announce_personal_folder = false;
  // No folder can be written in this run: boot() tells the player so, once.
  bool announce_nothing_writable = false;
  // settings.json; empty: beside history.json.
  std::filesystem::path settings_path = {};
  // Local date and time as "YYYY-MM-DDTHH:MM:SS" for a stored round; empty = the system clock.
  std::function<std::string()> local_date_time = {};
  // Said by F2 after the keys of the message history and settings: the keys that differ in
  // another shell (the browser's); empty on the desktop.
  std::string speech_keys_note = {};
};

// ---------------------------------------------------------------------------------------------
class PlayFlow {
 public:
  // Builds the first round state (first course, weather drawn), reads the unlocked achievements
  // (an unreadable file counts as none) and the settings (an unreadable file gives the
  // defaults). Shows nothing and arms no timer.
  explicit PlayFlow(PlayFlowDeps deps);
  // Cancels every timer this flow armed that is still pending.
  ~PlayFlow();
  PlayFlow(const PlayFlow&) = delete;
  PlayFlow& operator=(const PlayFlow&) = delete;

  // ---- Start-up, keys, closing (play_flow.cc) -------------------------------------------------
  // Applies the stored settings, shows the main menu with its introduction, queues
  // PERSONAL_FOLDER_NOTICE and NOTHING_WRITABLE_NOTICE when the deps ask for them and
  // SETTINGS_LOST_NOTICE when settings.json could not be used, and opens the input gate 500 ms
  // later.
  void boot();
  // The key front end: input gate, repeat guard, F1, the message history and settings keys,
  // then routing by phase. raw_key_code is the
  // hardware key code (0 when unknown); when non-zero it identifies the held key, so a key-up
  // that arrives with another key code (keypad with NumLock) still releases it. pressed_at is
  // the instant the key went down on the flow's clock, when the shell knows it (a busy UI
  // thread then adds nothing to the swing); absent, the key counts as pressed now.
  void on_key_down(int key_code, std::uint32_t raw_key_code = 0,
                   std::optional<double> pressed_at = std::nullopt);
  // Forgets a held key, whether or not the input gate is open.
  void on_key_up(int key_code, std::uint32_t raw_key_code = 0);
  // The window lost the keyboard: every held key is forgotten, since their key-ups will never
  // come, so the next press of any of them acts.
  void on_focus_lost();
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

  // ---- Main menu (play_flow_menu.cc) -----------------------------------------------------------
  // Makes the menu current (beacon and ambience stopped, mode round, row 0, music running)
  // and speaks row 0, after the introduction when intro is true.
  void show_menu(bool intro = false);
  // Empties menu_label, then show_menu with its introduction.
  void return_to_menu();
  // Moves the selection by delta (-1 or +1), wrapping, and speaks the row.
  void menu_move(int delta);
  // Selects a row (0 .. MENU_ITEMS.size() - 1) and speaks it: Home the first, End the last.
  void menu_select(int row);
  // Carries out the selected row.
  void menu_activate();
  // Speaks the achievements report (interrupting).
  void speak_achievements();
  // Speaks the history report, read from the file now (interrupting).
  void speak_history();

  // ---- Sound school (play_flow_school.cc) ------------------------------------------------------
  // Enters the school: speaks its introduction and presents lesson 1 after 400 ms.
  void show_soundschool();
  // Presents the previous or next lesson (delta -1 or +1), wrapping.
  void soundschool_move(int delta);
  // Presents the current lesson again.
  void soundschool_replay();

  // ---- Course selection and round start (play_flow_course.cc) ----------------------------------
  // From the menu's play row: starts a round at once (one course unlocked) or opens the list.
  void begin_play_flow();
  // Opens the course list with the first option highlighted and speaks it.
  void show_course_select(std::vector<const Course*> unlocked);
  // Moves the highlight by step (-1 or +1), wrapping, and speaks the option.
  void course_select_move(int step);
  // Highlights an option (an index of course_options) and speaks it: Home the first, End the last.
  void course_select_at(std::size_t index);
  // Stops the menu music and starts the round on the option (the highlighted one when absent).
  void course_select_confirm(std::optional<std::size_t> index = std::nullopt);
  // Builds and announces a new round on the course, then prepares hole 0.
  void start_game(const Course& course);
  // Prepares and announces hole `index` (0-based) and starts the flag beacon at once. The
  // announcement interrupts, or with interrupt false waits behind what is being said.
  void setup_hole(int index, bool interrupt = true);

  // ---- Hole controls, status, beacon (play_flow_hole.cc) ---------------------------------------
  // Speaks the full status of the round or of the practice range.
  void announce_full_status();
  // Stops any pending pulse, pulses at once and keeps pulsing while the phase is idle.
  void start_beacon();
  // Cancels the pending pulse, if any.
  void stop_beacon();
  // Next club: any of the six in practice, those allowed from the lie in a round. Idle only.
  void cycle_club();
  // Moves the aim by step (-5 or +5) within -45..45, plays the aim tone, speaks it. Idle only.
  void adjust_aim(int step);
  // Straightens the aim and says so. Idle only.
  void reset_aim();

  // ---- Three-tap swing (play_flow_swing.cc) ----------------------------------------------------
  // Triangle wave 0 -> 1 -> 0 over 2 * max_charge seconds; power at `elapsed` seconds.
  static double _power_wave(double elapsed, double max_charge);
  // First press (idle only): stops the beacon, starts the power tone.
  void start_charge();
  // Second press (charging only): fixes charge_power (floor 0.05), starts the timing tick.
  void lock_power();
  // Starts the timing tick and speaks "Sincroniza el golpe.".
  void start_timing();
  // Third press (timing only): fixes the swing error and resolves the shot for the mode.
  void swing_tap();

  // ---- Shot playback in a round (play_flow_shot.cc) --------------------------------------------
  // Resolves the round shot with charge_power and the swing error; plays the swing, arms the
  // flight (150 ms) and the landing.
  void resolve_shot(double swing_error);

  // ---- Hole and round completion (play_flow_completion.cc) -------------------------------------
  // The ball is holed: phase holeComplete, scorecard entry, applause 120 ms, result 700 ms,
  // advance 4200 ms.
  void complete_hole(bool long_putt = false, bool ace = false);
  // Speaks the captured hole's result and awards its achievements.
  void announce_hole_done();
  // Next hole, or the end of the round after the last.
  void advance();
  // Speaks the round summary, stores the round, awards the end-of-round achievements.
  void finish_round();

  // ---- Practice (play_flow_practice.cc) --------------------------------------------------------
  // Enters the range with Driver aimed straight and speaks its introduction.
  void show_practice();
  // Resolves a practice shot; plays the swing, arms the flight and the landing.
  void resolve_practice_shot(double swing_error);

  // ---- Calibration (play_flow_calibration.cc) ---------------------------------------------------
  // From the menu's row: every other sound stopped, the instruction spoken, then twelve clicks.
  void show_calibration();

  // ---- Message history and settings (play_flow_settings.cc) ------------------------------------
  // One level slower or faster (step -1 or +1) within 1..10, or louder or quieter; sounds by
  // 10 per cent within 0..100. Applies the setting, speaks it in its new level, stores it. At a
  // bound the level stays and is said again.
  void change_voice_speed(int step);
  void change_voice_volume(int step);
  void change_sound_volume(int step);

  // ---- Read access for the shell and tests ------------------------------------------------------
  Phase phase() const { return _phase; }
  Mode mode() const { return _mode; }
  int menu_index() const { return _menu_index; }
  int lesson_index() const { return _lesson_index; }
  const std::vector<const Course*>& course_options() const { return _course_options; }
  std::size_t course_select_index() const { return _course_select_index; }
  bool green_slope_announced() const { return _green_slope_announced; }
  const Club& practice_club() const { return *_practice_club; }
  int practice_aim() const { return _practice_aim; }
  const std::set<std::string>& unlocked_achievements() const { return _unlocked_achievements; }
  double charge_start() const { return _charge_start; }
  double charge_power() const { return _charge_power; }
  double timing_start() const { return _timing_start; }
  bool input_ready() const { return _input_ready; }
  std::size_t keys_held() const { return _keys_down.size(); }
  bool beacon_pending() const { return _beacon_timer != 0; }
  bool charge_pending() const { return _charge_timer != 0; }
  bool timing_pending() const { return _timing_timer != 0; }
  bool calibration_pending() const { return _calibration_timer != 0; }
  // Every text spoken so far (the last MESSAGE_HISTORY_SIZE) and the review position.
  const MessageHistory& messages() const { return _messages; }
  const Settings& settings() const { return _settings; }
  // The current or last round. Tests may change it to set up a position.
  GameState& state() { return *_state; }
  const GameState& state() const { return *_state; }

 private:
  friend class PlayFlowPeer;  // tests only (src/play/testing)

  // ---- Front end and labels (play_flow.cc) ----
  void _enable_input();
  // Identity of a key in the held set: the raw hardware code when known, else the key code.
  static std::uint64_t _held_key(int key_code, std::uint32_t raw_key_code);
  void _route_key(int key_code);
  // Sets one status value; a key that is not a status field is ignored.
  void _set_label(std::string_view key, const std::string& value);
  // Sets all ten status values from the mode and the round state.
  void _refresh_labels();
  void _refresh_practice_labels();
  void _speak(const std::string& text, bool interrupt = true);
  void _set_menu_label(const std::string& text);
  // Arms a one-shot timer through the scheduler, remembered so the destructor can cancel it.
  TimerId _after(int delay_ms, std::function<void()> fn);
  // Cancels the timer in `slot` if any and sets the slot to 0 (absent).
  void _cancel(TimerId& slot);

  // ---- Menu (play_flow_menu.cc) ----
  // show_menu without its words: the caller says what the player hears.
  void _enter_menu();
  void _menu_keys(int key_code);
  static std::string_view _menu_item_text(int row);
  void _refresh_menu_label();
  // Awards an achievement once: unlocks it, queues its announcement, saves the set. A failed
  // save queues ACHIEVEMENT_NOT_SAVED, keeps it unlocked in memory and is retried at the next
  // award, round end and close.
  void _check_achievement(std::string_view id);
  // Saves the set merged with the file; on success the set becomes what the file holds.
  // Gives whether it was stored.
  bool _save_achievements();

  // ---- Sound school (play_flow_school.cc) ----
  void _soundschool_keys(int key_code);
  // Presents a lesson, its description interrupting or, with interrupt false, queued.
  void _play_lesson(int index, bool interrupt = true);
  void _refresh_soundschool_label();

  // ---- Course selection (play_flow_course.cc) ----
  void _course_select_keys(int key_code);
  std::string _course_option_text(std::size_t index) const;
  void _refresh_course_select_label();

  // ---- Hole (play_flow_hole.cc) ----
  void _hole_keys(int key_code);
  void _beacon_tick();
  // practice_club in practice, the round state's club in a round (nullptr when it has none).
  const Club* _active_club() const;

  // ---- Swing (play_flow_swing.cc) ----
  void _charge_tick();
  void _timing_tick();
  // When the key being handled went down (now when the shell did not say, or outside a key).
  double _press_time() const;
  // What the player was hearing when they pressed: the press time less the timing offset.
  double _heard_at() const;

  // ---- Shot (play_flow_shot.cc) ----
  void _land_shot(const ShotResult& result);
  void _finish_shot_announcement(const ShotResult& result);

  // ---- Practice (play_flow_practice.cc) ----
  void _land_practice_shot(const PracticeShotResult& result);

  // ---- Calibration (play_flow_calibration.cc) ----
  void _calibration_keys(int key_code);
  void _calibration_click();
  // Judges the presses, keeps or stores the offset, tells the player and shows the menu.
  void _finish_calibration();

  // ---- Message history and settings (play_flow_settings.cc) ----
  // The keys that act alike in every phase and never change it: Page Up, Page Down, P and U
  // (the message history), F2 and F5 to F10. False for any other key.
  bool _speech_keys(int key_code);
  // Sends the stored settings to the speech output and the mixer; an unset voice setting is
  // never sent, so the speech service's own holds.
  void _apply_settings();
  // Stores the settings; true when that worked. A failure is retried at the next change and at
  // closing. A setting this copy has not changed since it last read or wrote the file takes the
  // file's value (another copy of the game may have changed it), and is applied here too.
  bool _store_settings();
  // Speaks a setting's new level; the first failed save of the run is told along with it.
  void _tell_setting(std::string text, bool stored);

  // ---- Ports and paths ----
  AudioOut& _audio;
  SpeechOut& _speech;
  const Clock& _clock;
  Scheduler& _scheduler;
  View& _view;
  UniformSource& _random;
  std::filesystem::path _history_path;
  std::filesystem::path _achievements_path;
  std::function<std::string()> _local_date_time;
  bool _announce_personal_folder;
  bool _announce_nothing_writable;
  std::filesystem::path _settings_path;
  std::string _speech_keys_note;
  // Every message goes through the history on its way to _speech.
  MessageHistory _messages{_speech};

  // ---- Fields of the window, in construction order ----
  std::unique_ptr<GameState> _state;            // the current or last round
  Phase _phase = Phase::menu;
  int _menu_index = 0;                          // 0..6
  int _lesson_index = 0;                        // 0..12
  std::vector<const Course*> _course_options;   // courses offered in course selection
  std::size_t _course_select_index = 0;
  bool _green_slope_announced = false;          // slope told once per hole after a shot
  Mode _mode = Mode::round;
  const Club* _practice_club = &CLUBS[0];       // Driver
  int _practice_aim = 0;                        // degrees, -45..45, positive right
  std::set<std::string> _unlocked_achievements; // ids, ascending
  bool _achievements_unsaved = false;           // the last save failed; retried at next award
  bool _achievements_unreadable = false;        // the file is there but could not be read yet
  Settings _settings;                           // the player's voice and volume settings
  Settings _settings_in_file;                   // as this copy last read or wrote them
  bool _settings_unsaved = false;               // the last save failed; retried at next change
  bool _settings_lost = false;                  // settings.json was there but unusable at start
  bool _settings_failure_told = false;          // the player has heard that it could not be saved
  double _charge_start = 0.0;                   // clock seconds at the first press
  double _charge_power = 0.0;                   // 0.05..1, fixed by the second press
  double _timing_start = 0.0;                   // clock seconds at the second press
  std::unordered_set<std::uint64_t> _keys_down; // held keys (see _held_key)
  std::optional<double> _key_pressed_at;        // the key being handled went down then
  TimerId _charge_timer = 0;                    // 0 = absent
  TimerId _timing_timer = 0;
  TimerId _beacon_timer = 0;
  TimerId _calibration_timer = 0;               // next click, or the end of the calibration
  double _calibration_next_click = 0.0;         // clock seconds the next click is due
  std::vector<double> _calibration_clicks;      // clock seconds of each click played
  std::vector<double> _calibration_presses;     // clock seconds of each press of Space
  bool _input_ready = false;                    // false until 500 ms after boot
  std::unordered_set<TimerId> _pending_timers;  // every armed timer not yet fired or cancelled

  // ---- Hole completion, captured by complete_hole for announce_hole_done ----
  const Hole* _done_hole = nullptr;
  std::string _done_score_name;
  bool _done_long_putt = false;
  bool _done_ace = false;

  // ---- Round completion (play_flow_completion.cc) ----
  // What the end of a round tells, worked out when its round was stored.
  struct RoundEnd {
    bool stored = false;               // the round is in the file
    std::string best_text;             // "¡Es tu mejor...!" or the earlier best
    std::string unlock_text;           // " ¡Desbloqueaste el campo ...!" or empty
    std::size_t rounds_before = 0;     // rounds played before this one (stored or kept)
    bool all_courses_unlocked = false; // by what the file holds after the save
  };
  // Stores the round just finished (at its last hole's completion) and keeps in _round_end
  // what its summary will tell.
  void _store_finished_round();
  // Awards an achievement: announced and saved now (_check_achievement), or, with announce
  // false (the window is closing), unlocked in memory for the closing save.
  void _award(std::string_view id, bool announce);
  // The completed hole's achievements, once.
  void _award_hole(bool announce);
  // The end-of-round achievements of the current round.
  void _award_round_end(const RoundEnd& end, bool announce);
  // Closing in holeComplete: the hole's and the round's achievements not yet told are
  // unlocked without a word, so the closing save stores them.
  void _award_pending_silently();
  // Stores the rounds kept in _unsaved_rounds, oldest first, until one fails.
  void _store_unsaved_rounds();
  // Keeps a round that could not be stored (at most the history's thirty, newest kept).
  void _keep_unsaved_round(RoundRecord record);
  // Finished rounds that could not be stored yet; every round end tries them again first.
  std::vector<RoundRecord> _unsaved_rounds;
  // Set when the last hole is completed, spoken and cleared by finish_round.
  std::optional<RoundEnd> _round_end;
  // The completed hole's achievements are still to be awarded (announce_hole_done not yet run).
  bool _hole_awards_pending = false;
};

}  // namespace brivelo

// The play flow's construction, the key front end, the status labels and its timers.
// UI thread only (see play_flow.h).
#include "play/play_flow.h"

#include <algorithm>
#include <string>
#include <utility>

#include "achievements/achievements.h"
#include "game/describe.h"
#include "game/text.h"

namespace brivelo {

namespace {

// Keys are accepted this long after boot, so a key still down from starting the game (or a
// hurried first press) does not act before the menu has been heard.
constexpr int INPUT_GATE_MS = 500;

// Held-set identities: raw hardware codes are tagged above the 32 bits of a key code, so a raw
// code never collides with a key code.
constexpr std::uint64_t RAW_KEY_TAG = std::uint64_t{1} << 32;

}  // namespace

const std::array<PhaseName, 10> PHASE_NAMES = {{
    {Phase::menu, "menu", "Menú principal"},
    {Phase::courseselect, "courseselect", "Eligiendo campo"},
    {Phase::soundschool, "soundschool", "Aprendiendo los sonidos"},
    {Phase::idle, "idle", "Listo para jugar"},
    {Phase::charging, "charging", "Cargando potencia"},
    {Phase::timing, "timing", "Sincronizando el golpe"},
    {Phase::resolving, "resolving", "Bola en el aire"},
    {Phase::holeComplete, "holeComplete", "Hoyo completado"},
    {Phase::roundComplete, "roundComplete", "Ronda terminada"},
    {Phase::calibration, "calibration", "Calibrando el golpe"},
}};

const std::array<StatusField, 10> STATUS_FIELDS = {{
    {"hole", "Hoyo"},
    {"par", "Par"},
    {"strokes", "Golpes en este hoyo"},
    {"total", "Golpes totales"},
    {"distance", "Distancia a la bandera"},
    {"club", "Palo"},
    {"aim", "Puntería"},
    {"wind", "Viento"},
    {"lie", "Terreno"},
    {"phase", "Fase del swing"},
}};

std::string_view phase_name(Phase phase) {
  for (const PhaseName& p : PHASE_NAMES)
    if (p.phase == phase) return p.text;
  return phase_id(phase);
}

std::string_view phase_id(Phase phase) {
  for (const PhaseName& p : PHASE_NAMES)
    if (p.phase == phase) return p.id;
  return "?";
}

PlayFlow::PlayFlow(PlayFlowDeps deps)
    : _audio(deps.audio),
      _speech(deps.speech),
      _clock(deps.clock),
      _scheduler(deps.scheduler),
      _view(deps.view),
      _random(deps.random),
      _history_path(std::move(deps.history_path)),
      _achievements_path(std::move(deps.achievements_path)),
      _local_date_time(std::move(deps.local_date_time)),
      _announce_personal_folder(deps.announce_personal_folder),
      _announce_nothing_writable(deps.announce_nothing_writable),
      _settings_path(deps.settings_path.empty() ? _history_path.parent_path() / SETTINGS_FILE_NAME
                                                : std::move(deps.settings_path)),
      _speech_keys_note(std::move(deps.speech_keys_note)),
      _store_in_background(deps.store_long_history_in_background),
      _state(std::make_unique<GameState>(_random)) {
  AchievementsFile achievements = read_achievements_file(_achievements_path);
  _unlocked_achievements = std::move(achievements.ids);
  _achievements_unreadable = achievements.state == FileState::unreadable;
  _achievements_damaged = achievements.state == FileState::damaged;
  _history_damaged = read_history_file(_history_path).state == FileState::damaged;
  const SettingsRead settings = load_settings(_settings_path);
  _settings = settings.settings;
  _settings_in_file = settings.settings;
  _settings_lost = settings.lost();
  _settings_unusable = settings.unusable;
}

PlayFlow::~PlayFlow() {
  for (TimerId id : _pending_timers) _scheduler.cancel(id);
}

// ---- Start-up and closing ----------------------------------------------------------------------

void PlayFlow::boot() {
  _apply_settings();  // the menu's first words already in the player's voice
  show_menu(true);
  // Queued after the menu's introduction, each once per run.
  if (_announce_personal_folder) _speak(std::string(PERSONAL_FOLDER_NOTICE), false);
  if (_announce_nothing_writable) _speak(std::string(NOTHING_WRITABLE_NOTICE), false);
  if (_history_damaged) _speak(std::string(HISTORY_DAMAGED_NOTICE), false);
  if (_achievements_damaged) _speak(std::string(ACHIEVEMENTS_DAMAGED_NOTICE), false);
  if (_settings_lost) _speak(std::string(SETTINGS_LOST_NOTICE), false);
  if (!_settings_unusable.empty()) _speak(settings_unusable_notice(_settings_unusable), false);
  _after(INPUT_GATE_MS, [this] { _enable_input(); });
}

void PlayFlow::_enable_input() { _input_ready = true; }

void PlayFlow::on_close() {
  stop_beacon();
  // Nothing earned is given up while the program can still store it: a hole or round just
  // completed has its achievements unlocked now, even though they were never told.
  _award_pending_silently();
  _store_unsaved_rounds();
  if (_achievements_unsaved) _save_achievements();
  if (_settings_unsaved) _store_settings();
}

std::string history_set_aside_text(const std::filesystem::path& copy) {
  return "El historial de rondas dañado quedó guardado aparte como " + copy.filename().string() +
         ", en la misma carpeta; empieza un historial nuevo.";
}

std::string achievements_set_aside_text(const std::filesystem::path& copy) {
  return "El archivo de logros dañado quedó guardado aparte como " + copy.filename().string() +
         ", en la misma carpeta; empieza uno nuevo.";
}

const std::string_view SOUND_OUTPUT_LOST_TEXT =
    "Se perdió la salida de sonido; se recuperará en cuanto vuelva.";

void PlayFlow::on_sound_output_lost() { _speak(std::string(SOUND_OUTPUT_LOST_TEXT), false); }

const std::string_view SOUND_OUTPUT_MISSING_TEXT =
    "Todavía no hay salida de sonido; el sonido empezará en cuanto aparezca.";

void PlayFlow::on_sound_output_missing() {
  _speak(std::string(SOUND_OUTPUT_MISSING_TEXT), false);
}

// ---- Key front end -----------------------------------------------------------------------------

std::uint64_t PlayFlow::_held_key(int key_code, std::uint32_t raw_key_code) {
  if (raw_key_code != 0) return RAW_KEY_TAG | raw_key_code;
  return static_cast<std::uint32_t>(key_code);
}

void PlayFlow::on_key_down(int key_code, std::uint32_t raw_key_code,
                           std::optional<double> pressed_at) {
  if (!_input_ready) return;
  // An auto-repeat of a key that is held down acts no more.
  if (!_keys_down.insert(_held_key(key_code, raw_key_code)).second) return;
  if (key_code == KEY_F1) {
    _speak(std::string(CONTROLS_TEXT));
    return;
  }
  if (_speech_keys(key_code)) return;
  // Never later than now: a key cannot have gone down after it is handled.
  if (pressed_at) _key_pressed_at = std::min(*pressed_at, _clock.now());
  _route_key(key_code);
  _key_pressed_at.reset();
}

void PlayFlow::on_key_up(int key_code, std::uint32_t raw_key_code) {
  _keys_down.erase(_held_key(key_code, raw_key_code));
  // A key-down that came without its raw code is released by its key code as well.
  _keys_down.erase(_held_key(key_code, 0));
}

void PlayFlow::on_focus_lost() { _keys_down.clear(); }

bool is_lone_modifier(int key_code) {
  switch (key_code) {
    case KEY_SHIFT:
    case KEY_CONTROL:
    case KEY_ALT:
    case KEY_WINDOWS_LEFT:
    case KEY_WINDOWS_RIGHT:
    case KEY_CAPITAL:
    case KEY_NUMLOCK:
    case KEY_SCROLL:
      return true;
    default:
      return false;
  }
}

void PlayFlow::_route_key(int key_code) {
  switch (_phase) {
    case Phase::roundComplete:
      // Any key but a lone modifier: the summary is not lost to the Alt of Alt+Tab.
      if (!is_lone_modifier(key_code)) show_menu(false);
      return;
    case Phase::menu:
      _menu_keys(key_code);
      return;
    case Phase::soundschool:
      _soundschool_keys(key_code);
      return;
    case Phase::courseselect:
      _course_select_keys(key_code);
      return;
    case Phase::calibration:
      _calibration_keys(key_code);
      return;
    case Phase::idle:
    case Phase::charging:
    case Phase::timing:
    case Phase::resolving:
    case Phase::holeComplete:
      _hole_keys(key_code);
      return;
  }
}

// ---- Labels and speech -------------------------------------------------------------------------

void PlayFlow::_set_label(std::string_view key, const std::string& value) {
  for (const StatusField& field : STATUS_FIELDS) {
    if (field.key == key) {
      _view.set_status(field.key, value);
      return;
    }
  }
}

void PlayFlow::_refresh_labels() {
  if (_mode == Mode::practice) {
    _refresh_practice_labels();
    return;
  }
  const GameState& s = *_state;
  const Hole& hole = s.hole();
  _set_label("hole", std::to_string(hole.number) + " de " + std::to_string(s.holes.size()));
  _set_label("par", std::to_string(hole.par));
  _set_label("strokes", std::to_string(s.strokes_this_hole));
  _set_label("total", std::to_string(s.total_strokes));
  _set_label("distance", std::to_string(round_half_even(s.distance_remaining)) + " m");
  _set_label("club", s.club != nullptr ? std::string(s.club->name) : std::string(EMPTY_VALUE));
  _set_label("aim", aim_description(s.aim_offset));
  _set_label("wind", wind_description(s.wind));
  _set_label("lie", std::string(lie_name(s.lie)));
  _set_label("phase", std::string(phase_name(_phase)));
}

void PlayFlow::_refresh_practice_labels() {
  const std::string dash(EMPTY_VALUE);
  _set_label("hole", "Modo práctica");
  _set_label("par", dash);
  _set_label("strokes", dash);
  _set_label("total", dash);
  _set_label("distance", dash);
  _set_label("club", std::string(_practice_club->name));
  _set_label("aim", aim_description(_practice_aim));
  _set_label("wind", dash);
  _set_label("lie", "Campo de práctica");
  _set_label("phase", std::string(phase_name(_phase)));
}

void PlayFlow::_speak(const std::string& text, bool interrupt) { _messages.speak(text, interrupt); }

void PlayFlow::_set_menu_label(const std::string& text) { _view.set_menu_label(text); }

// ---- Timers ------------------------------------------------------------------------------------

TimerId PlayFlow::_after(int delay_ms, std::function<void()> fn) {
  auto id = std::make_shared<TimerId>(0);
  TimerId armed = _scheduler.call_after(delay_ms, [this, id, fn = std::move(fn)] {
    _pending_timers.erase(*id);
    fn();
  });
  *id = armed;
  _pending_timers.insert(armed);
  return armed;
}

void PlayFlow::_cancel(TimerId& slot) {
  if (slot == 0) return;
  _scheduler.cancel(slot);
  _pending_timers.erase(slot);
  slot = 0;
}

}  // namespace brivelo

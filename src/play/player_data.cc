// The player's data as the play flow keeps it. UI thread only (see player_data.h).
#include "play/player_data.h"

#include <algorithm>
#include <ctime>
#include <system_error>
#include <utility>

#include "achievements/achievements.h"
#include "play/flow_texts.h"

namespace brivelo {

namespace {

// A round is tried this many times more at later round ends when it could not be stored.
constexpr std::size_t MAX_UNSAVED_ROUNDS = 30;

// A history this long is stored off the UI thread when the shell allows it: 1 MiB, a read of
// about 13 ms. The game's own file of thirty rounds holds about 8 KiB.
constexpr std::uintmax_t LARGE_HISTORY_BYTES = std::uintmax_t{1} << 20;

constexpr const char* NOT_STORED =
    " No se pudo guardar este ajuste: vale hasta que cierres el juego.";

std::string voice_level_text(const char* what, int level) {
  return std::string(what) + ": " + std::to_string(level) + " de " + std::to_string(VOICE_LEVEL_MAX) +
         ".";
}

std::string system_local_date_time() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) return "1970-01-01T00:00:00";
  return round_date_text(local);
}

RoundRecord round_record(const GameState& s, std::string date) {
  const int total_par = s.course->total_par();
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

PlayerData::PlayerData(PlayerDataFiles files, MessageHistory& messages, AudioOut& audio)
    : _files(std::move(files)), _messages(messages), _audio(audio) {
  AchievementsFile achievements = read_achievements_file(_files.achievements);
  _unlocked = std::move(achievements.ids);
  _achievements_unreadable = achievements.state == FileState::unreadable;
  _achievements_damaged = achievements.state == FileState::damaged;
  _history_damaged = read_history_file(_files.history).state == FileState::damaged;
  const SettingsRead settings = load_settings(_files.settings);
  _settings = settings.settings;
  _settings_in_file = settings.settings;
  _settings_lost = settings.lost();
  _settings_unusable = settings.unusable;
}

void PlayerData::tell_start_notices() {
  if (_history_damaged) _messages.speak(std::string(HISTORY_DAMAGED_NOTICE), false);
  if (_achievements_damaged) _messages.speak(std::string(ACHIEVEMENTS_DAMAGED_NOTICE), false);
  if (_settings_lost) _messages.speak(std::string(SETTINGS_LOST_NOTICE), false);
  if (!_settings_unusable.empty()) _messages.speak(settings_unusable_notice(_settings_unusable), false);
}

void PlayerData::retry_on_close() {
  _store_unsaved_rounds();
  if (_achievements_unsaved) _save_achievements();
  if (_settings_unsaved) _store_settings();
}

// ---- Achievements ------------------------------------------------------------------------------

void PlayerData::check_achievement(std::string_view id) {
  if (!unlock(id, _unlocked)) {
    // Already earned; if its save failed earlier, this is the next chance to store the set.
    retry_achievements();
    return;
  }
  if (const AchievementDefinition* def = get_definition(id)) {
    // Queued, not interrupting: heard after whatever is being said.
    _messages.speak(unlock_announcement(*def), false);
  }
  if (!_save_achievements()) _messages.speak(std::string(ACHIEVEMENT_NOT_SAVED), false);
}

void PlayerData::award(std::string_view id, bool announce) {
  if (announce) {
    check_achievement(id);
  } else if (unlock(id, _unlocked)) {
    _achievements_unsaved = true;  // stored by the closing save
  }
}

void PlayerData::retry_achievements() {
  if (_achievements_unsaved) _save_achievements();
}

bool PlayerData::_save_achievements() {
  AchievementSet stored;
  std::optional<std::filesystem::path> set_aside_as;
  _achievements_unsaved = !save_unlocked(_files.achievements, _unlocked, &stored, &set_aside_as);
  // Another copy of the game may have stored achievements of its own: they count here too.
  if (!_achievements_unsaved) {
    _unlocked = std::move(stored);
    _achievements_unreadable = false;  // the file was read to be merged
    _achievements_damaged = false;     // and, when damaged, set aside
  }
  if (set_aside_as) _messages.speak(achievements_set_aside_text(*set_aside_as), false);
  return !_achievements_unsaved;
}

std::string PlayerData::achievements_report_text() {
  if (_achievements_unreadable) {
    // Perhaps readable again (permissions mended): what it holds counts from now on.
    AchievementsFile file = read_achievements_file(_files.achievements);
    if (file.state != FileState::unreadable) {
      _achievements_unreadable = false;
      _unlocked.insert(file.ids.begin(), file.ids.end());
    }
  }
  return achievements_report(_unlocked, _achievements_unreadable, _achievements_damaged);
}

std::vector<const Course*> PlayerData::unlocked_courses(const History& history) const {
  return brivelo::unlocked_courses(history, explorer());
}

// ---- Settings ----------------------------------------------------------------------------------

void PlayerData::apply_settings() {
  if (_settings.voice_speed) _messages.set_voice_rate(voice_rate_for_level(*_settings.voice_speed));
  if (_settings.voice_volume) _messages.set_voice_volume(voice_volume_for_level(*_settings.voice_volume));
  _audio.set_master_volume(_settings.sound_volume / 100.0);
}

void PlayerData::change_voice_speed(int step) {
  _change_voice_level(_settings.voice_speed, DEFAULT_VOICE_SPEED_LEVEL, step, "Velocidad de voz",
                      [this](int level) { _messages.set_voice_rate(voice_rate_for_level(level)); });
}

void PlayerData::change_voice_volume(int step) {
  _change_voice_level(_settings.voice_volume, DEFAULT_VOICE_VOLUME_LEVEL, step, "Volumen de voz",
                      [this](int level) { _messages.set_voice_volume(voice_volume_for_level(level)); });
}

void PlayerData::_change_voice_level(std::optional<int>& setting, int default_level, int step,
                                     const char* name, const std::function<void(int)>& apply) {
  if (_messages.screen_reader_speaks()) {
    _messages.speak(std::string(SCREEN_READER_VOICE_TEXT), true);
    return;
  }
  const int now = setting.value_or(default_level);
  const int level = std::clamp(now + step, VOICE_LEVEL_MIN, VOICE_LEVEL_MAX);
  bool stored = true;
  if (level != now) {
    setting = level;
    apply(level);
    stored = _store_settings();
  }
  _tell_setting(voice_level_text(name, level), stored);
}

void PlayerData::change_sound_volume(int step) {
  const int now = _settings.sound_volume;
  const int percent = std::clamp(now + step * SOUND_VOLUME_STEP, SOUND_VOLUME_MIN, SOUND_VOLUME_MAX);
  bool stored = true;
  if (percent != now) {
    _settings.sound_volume = percent;
    _audio.set_master_volume(percent / 100.0);
    stored = _store_settings();
  }
  _tell_setting("Volumen de los sonidos: " + std::to_string(percent) + " por ciento.", stored);
}

bool PlayerData::store_timing_offset(int offset_ms) {
  // Kept for this run even when the file cannot take it; retried at the next change and at
  // closing.
  _settings.timing_offset_ms = offset_ms;
  return _store_settings();
}

bool PlayerData::_store_settings() {
  // Another copy of the game may have stored a setting since this one read the file: a setting
  // changed only there keeps its new value, so storing here never undoes it.
  const std::optional<Settings> stored = save_settings_merged(_files.settings, _settings, _settings_in_file);
  _settings_unsaved = !stored;
  if (_settings_unsaved) return false;
  const Settings& merged = *stored;
  _settings_in_file = merged;
  // What was taken from the file is heard here too, from now on.
  const int speed = merged.voice_speed.value_or(DEFAULT_VOICE_SPEED_LEVEL);
  if (speed != _settings.voice_speed.value_or(DEFAULT_VOICE_SPEED_LEVEL)) {
    _messages.set_voice_rate(voice_rate_for_level(speed));
  }
  const int volume = merged.voice_volume.value_or(DEFAULT_VOICE_VOLUME_LEVEL);
  if (volume != _settings.voice_volume.value_or(DEFAULT_VOICE_VOLUME_LEVEL)) {
    _messages.set_voice_volume(voice_volume_for_level(volume));
  }
  if (merged.sound_volume != _settings.sound_volume) _audio.set_master_volume(merged.sound_volume / 100.0);
  _settings = merged;
  return true;
}

void PlayerData::_tell_setting(std::string text, bool stored) {
  if (!stored && !_settings_failure_told) {
    _settings_failure_told = true;
    text += NOT_STORED;
  }
  _messages.speak(text, true);
}

// ---- Rounds ------------------------------------------------------------------------------------

std::string PlayerData::local_date_time() const {
  return _files.local_date_time ? _files.local_date_time() : system_local_date_time();
}

void PlayerData::store_finished_round(const GameState& round) {
  RoundRecord record = round_record(round, local_date_time());
  // Rounds that an earlier end could not store go into the file first, oldest first, in the
  // same write, so the history read for it holds every round played before this one whenever
  // the file allows.
  std::vector<RoundRecord> rounds = _unsaved_rounds;
  rounds.push_back(std::move(record));
  auto store = [path = _files.history, rounds = std::move(rounds)] {
    StoredRounds stored{save_rounds(path, rounds), rounds.back()};
    return stored;
  };
  // The file is read and written once. A history far longer than the game's own (written by
  // another tool) takes a noticeable time to read: it is stored on a thread of its own, so
  // that the keys are answered meanwhile; the summary waits for it 4.2 s later.
  std::error_code error;
  const auto size = std::filesystem::file_size(_files.history, error);
  const bool large = !error && size > LARGE_HISTORY_BYTES;
  if (_files.store_in_background && large) {
    _round_store = std::async(std::launch::async, std::move(store));
    return;
  }
  std::promise<StoredRounds> stored_now;
  stored_now.set_value(store());
  _round_store = stored_now.get_future();
}

StoredRounds PlayerData::take_stored_round() {
  StoredRounds result = _round_store.get();
  _round_store = {};
  return result;
}

void PlayerData::_store_unsaved_rounds() {
  while (!_unsaved_rounds.empty()) {
    if (!save_round(_files.history, _unsaved_rounds.front(), nullptr)) return;
    _unsaved_rounds.erase(_unsaved_rounds.begin());
  }
}

void PlayerData::keep_unsaved_round(RoundRecord record) {
  // Bounded like the file itself: beyond its thirty rounds the oldest would drop out anyway.
  if (_unsaved_rounds.size() == MAX_UNSAVED_ROUNDS) _unsaved_rounds.erase(_unsaved_rounds.begin());
  _unsaved_rounds.push_back(std::move(record));
}

}  // namespace brivelo

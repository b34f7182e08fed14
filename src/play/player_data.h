// The player's data as the play flow keeps it: the unlocked achievements, the voice and volume
// settings, and the finished rounds not stored yet. It awards achievements (announced and
// saved), changes and stores settings, stores a finished round (on a thread of its own for a
// very long history, when allowed), and retries every failed save at the next chance and on
// closing. It speaks through the message history it is given.
// UI thread only; the one exception is a round's store started by store_round, which runs on
// a thread of its own and touches nothing here but a copy of the rounds.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "game/courses.h"
#include "game/game_state.h"
#include "history/friends_history.h"
#include "history/history.h"
#include "play/message_history.h"
#include "ports/audio_out.h"
#include "settings/settings.h"

namespace brivelo {

struct PlayerDataFiles {
  std::filesystem::path history;       // history.json
  std::filesystem::path achievements;  // achievements.json
  std::filesystem::path settings;      // settings.json
  // Local date and time as "YYYY-MM-DDTHH:MM:SS" for a stored round; empty = the system clock.
  std::function<std::string()> local_date_time;
  // A very long history may be stored on a thread of its own.
  bool store_in_background = false;
};

// A finished round's store: what the history held before and after, and the round itself.
struct StoredRounds {
  RoundsSaved saved;
  RoundRecord record;  // the round just finished
};

class PlayerData {
 public:
  // Reads the achievements (an unreadable file counts as none for now) and the settings (an
  // unusable file gives the defaults), and notes whether the history is damaged.
  PlayerData(PlayerDataFiles files, MessageHistory& messages, AudioOut& audio);

  const std::filesystem::path& history_path() const { return _files.history; }
  // friends.json, beside history.json.
  std::filesystem::path friends_path() const { return _files.history.parent_path() / FRIENDS_FILE_NAME; }
  // Now, local, as "YYYY-MM-DDTHH:MM:SS": the date a finished round or game is stored with.
  std::string local_date_time() const;
  // Queues what the player must know about the files from the start: a damaged history or
  // achievements file, settings that could not be read or used.
  void tell_start_notices();
  // A last attempt at every save that failed (a failure now is ignored).
  void retry_on_close();

  // ---- Achievements ----
  const std::set<std::string>& unlocked() const { return _unlocked; }
  // Awards an achievement once: unlocks it, queues its announcement, saves the set. A failed
  // save queues ACHIEVEMENT_NOT_SAVED, keeps it unlocked in memory and is retried at the next
  // award, round end and close.
  void check_achievement(std::string_view id);
  // Announced and saved now (check_achievement), or, with announce false (the window is
  // closing), unlocked in memory for the closing save.
  void award(std::string_view id, bool announce);
  // Saves the set again if its last save failed.
  void retry_achievements();
  // The menu's report; a file unreadable so far is read again first.
  std::string achievements_report_text();
  // The player holds "Explorador": every course counts as unlocked, whatever the history holds.
  bool explorer() const { return _unlocked.contains("explorador"); }
  // The courses unlocked by this history, or all of them for an explorer.
  std::vector<const Course*> unlocked_courses(const History& history) const;

  // ---- Settings ----
  const Settings& settings() const { return _settings; }
  // Sends the stored settings to the speech output and the mixer; an unset voice setting is
  // never sent, so the speech service's own holds.
  void apply_settings();
  // One level slower or faster (step -1 or +1) within 1..10, or louder or quieter; sounds by
  // 10 per cent within 0..100. Applies the setting, speaks it in its new level, stores it. At
  // a bound the level stays and is said again. While the screen reader speaks, the voice's two
  // change nothing and say SCREEN_READER_VOICE_TEXT.
  void change_voice_speed(int step);
  void change_voice_volume(int step);
  void change_sound_volume(int step);
  // Keeps the timing offset measured by the calibration and stores it; true when stored.
  bool store_timing_offset(int offset_ms);

  // ---- Rounds ----
  // Stores the round just finished (its record dated now), with the rounds kept unsaved, in
  // one read and one write of the history; take_stored_round gives what was read and written.
  void store_finished_round(const GameState& round);
  bool round_store_pending() const { return _round_store.valid(); }
  // Waits for the store started by store_round (done at once unless it runs in the background).
  StoredRounds take_stored_round();
  // Finished rounds that could not be stored yet; every round end tries them again first.
  const std::vector<RoundRecord>& unsaved_rounds() const { return _unsaved_rounds; }
  void forget_unsaved_rounds() { _unsaved_rounds.clear(); }
  // Keeps a round that could not be stored (at most the history's thirty, newest kept).
  void keep_unsaved_round(RoundRecord record);

 private:
  bool _save_achievements();
  // One voice setting (its level 1..10, default_level when unset) moved by step, applied,
  // stored and told as "{name}: N de 10.".
  void _change_voice_level(std::optional<int>& setting, int default_level, int step, const char* name,
                           const std::function<void(int)>& apply);
  bool _store_settings();
  void _tell_setting(std::string text, bool stored);
  // Stores the kept rounds, oldest first, until one fails.
  void _store_unsaved_rounds();

  PlayerDataFiles _files;
  MessageHistory& _messages;
  AudioOut& _audio;

  std::set<std::string> _unlocked;      // ids, ascending
  bool _achievements_unsaved = false;   // the last save failed; retried at next award
  bool _achievements_unreadable = false;// the file is there but could not be read yet
  bool _achievements_damaged = false;   // the file was damaged and is not yet set aside
  bool _history_damaged = false;        // history.json was damaged at start

  Settings _settings;                   // the player's voice and volume settings
  Settings _settings_in_file;           // as this copy last read or wrote them
  bool _settings_unsaved = false;       // the last save failed; retried at next change
  bool _settings_lost = false;          // settings.json was there but unusable at start
  std::vector<std::string_view> _settings_unusable;  // its fields whose values could not be used
  bool _settings_failure_told = false;  // the player has heard that it could not be saved

  std::vector<RoundRecord> _unsaved_rounds;
  std::future<StoredRounds> _round_store;  // set by store_round, taken by take_stored_round
};

}  // namespace brivelo

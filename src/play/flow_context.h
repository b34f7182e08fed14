// What every screen of the play flow works with: the ports (sound, the message history on its
// way to speech, the clock, the random draws, the window's labels), the timers, the player's
// data, the flow's current phase and the instant the key being handled went down. Built once
// by the play flow from its deps, and handed to every screen by reference.
// UI thread only (see play_flow.h).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "game/random.h"
#include "play/message_history.h"
#include "play/phases.h"
#include "play/player_data.h"
#include "play/timers.h"
#include "play/view.h"
#include "ports/audio_out.h"
#include "ports/clock.h"
#include "ports/speech_out.h"

namespace brivelo {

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
  // A round's end may store a very long history on a thread of its own (the desktop); false
  // where threads cannot be started (the browser) and in tests on the simulated clock.
  bool store_long_history_in_background = false;
};

// What a screen shows in the status fields for the ball in play: the round's hole or the range.
class StatusSource {
 public:
  virtual ~StatusSource() = default;
  // Sets every status field but the phase.
  virtual void show_status() const = 0;
};

class FlowContext {
 public:
  // The references in deps must outlive the context.
  explicit FlowContext(PlayFlowDeps& deps);
  FlowContext(const FlowContext&) = delete;
  FlowContext& operator=(const FlowContext&) = delete;

  AudioOut& audio;
  const Clock& clock;
  View& view;
  UniformSource& random;   // every random draw of the game
  MessageHistory messages; // every message goes through it on its way to speech
  Timers timers;           // declared before the screens, so it outlives their phase timers
  PlayerData player;

  Phase phase() const { return _phase; }
  // Makes `phase` current; the phase timers that do not run in it are cancelled.
  void set_phase(Phase phase);

  // Speaks through the message history, interrupting unless told otherwise.
  void speak(const std::string& text, bool interrupt = true) { messages.speak(text, interrupt); }
  // Sets one status value; a key that is not a status field is ignored.
  void set_label(std::string_view key, const std::string& value);
  void set_menu_label(const std::string& text) { view.set_menu_label(text); }
  // Which round or range the status fields show (the hole screen says).
  void show_status_of(const StatusSource& source) { _status = &source; }
  // Sets all ten status values from the ball in play and the phase.
  void refresh_labels();

  // When the key being handled went down (now when the shell did not say, or outside a key).
  double press_time() const { return _key_pressed_at.value_or(clock.now()); }
  // The key front end says when the key it hands on went down; reset once it is handled.
  void key_pressed_at(std::optional<double> at) { _key_pressed_at = at; }

 private:
  Phase _phase = Phase::menu;
  const StatusSource* _status = nullptr;
  std::optional<double> _key_pressed_at;
};

}  // namespace brivelo

// The application object: its initialisation builds the game window, or reports why the game
// cannot start; an unexpected error during play is reported and ends the event loop. The exit
// status the process should end with is kept here for main(). UI thread only.
#pragma once

#include <wx/app.h>

#include <memory>

#include "shell/game_frame.h"

namespace brivelo {

class ScreenReaderWatch;

class BriveloApp final : public wxApp {
 public:
  // Builds the window and makes it the top window. When the game cannot start, tells the
  // player (failure_report.h), sets exit_status() to EXIT_STARTUP_FAILED and returns false.
  bool OnInit() override;
  // An exception escaped an event handler: tells the player, sets EXIT_RUNTIME_FAILED and
  // ends the event loop (returns false).
  bool OnExceptionInMainLoop() override;

  // Before OnInit: the window speaks through the screen reader while the watch says it runs
  // (null: the game's own voice only); on_bus: the window starts on the accessibility bus.
  void speak_through_screen_reader(std::shared_ptr<ScreenReaderWatch> watch, bool on_bus) {
    _reader = std::move(watch);
    _on_bus = on_bus;
  }

  // Before OnInit: the audio engine made once the toolkit has started, for the window.
  void take_early_audio(EarlyAudio early) { _early_audio = std::move(early); }

  // 0 after a normal close; see startup_failure.h for the others.
  int exit_status() const { return _exit_status; }
  // The status to end with when the window closes (a failure found after it was built).
  void set_exit_status(int status) { _exit_status = status; }

 private:
  std::shared_ptr<ScreenReaderWatch> _reader;
  bool _on_bus = false;
  EarlyAudio _early_audio;
  GameFrame* _frame = nullptr;
  int _exit_status = 0;
};

}  // namespace brivelo

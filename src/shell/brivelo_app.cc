/*
 * Builds the game window at start and turns a failed start or an escaped exception into a report
 * and an exit status.
 */
#include "shell/brivelo_app.h"

#include <exception>
#include <utility>

#include "shell/failure_report.h"
#include "shell/game_frame.h"
#include "shell/startup_failure.h"

namespace brivelo {

bool BriveloApp::OnInit() {
  // The toolkit's own command-line parsing is deliberately not run: the game takes no options.
  _frame = new GameFrame(_reader, _on_bus, std::move(_early_audio));
  if (const auto& failure = _frame->failure()) {
    // Told before Destroy(), since the speech output comes from the window.
    report_failure(*failure, _frame->speech(), true);
    _frame->Destroy();
    _frame = nullptr;
    _exit_status = EXIT_STARTUP_FAILED;
    return false;
  }
  SetTopWindow(_frame);
  return true;
}

bool BriveloApp::OnExceptionInMainLoop() {
  StartupFailure failure = classify_startup_error(std::current_exception());
  failure.stage = FailureStage::runtime;
  SpeechOut* speech = (_frame != nullptr) ? _frame->speech() : nullptr;
  // No message box here, only standard error and speech; with speech this blocks the UI thread
  // until FAILURE_SPEECH_GRACE_MS (3500 ms) have passed.
  report_failure(failure, speech, false);
  _exit_status = EXIT_RUNTIME_FAILED;
  return false;
}

}  // namespace brivelo

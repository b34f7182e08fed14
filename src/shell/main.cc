// The game's entry point: starts the toolkit, runs BriveloApp's event loop and ends with its
// exit status. First it asks, for at most READER_START_WAIT, whether Orca runs: the game then
// speaks through it, and otherwise keeps its window off the accessibility bus
// (shell/self_voicing.h), so a screen reader does not talk over the game. When the toolkit cannot start (no
// display), the player is told in Spanish on standard error and, if a speech output can be
// made, aloud. The toolkit's own log and failed checks go to standard error, never to a box.
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "audio_engine/audio_engine.h"
#include "paths/paths.h"
#include "shell/brivelo_app.h"
#include "shell/command_line.h"
#include "shell/failure_report.h"
#include "shell/game_frame.h"
#include "shell/self_voicing.h"
#include "shell/startup_environment.h"
#include "shell/startup_failure.h"
#include "shell/toolkit_log.h"
#include "speech/screen_reader_watch.h"
#include "speech/speech.h"

wxDECLARE_APP(brivelo::BriveloApp);
wxIMPLEMENT_APP_NO_MAIN(brivelo::BriveloApp);

namespace {

// How long start-up waits for the first answer of the accessibility buses: a live desktop
// answers in milliseconds; a bus that hangs costs at most this before the game starts in its
// own voice.
constexpr std::chrono::milliseconds READER_START_WAIT{500};

// Decides who speaks (before the toolkit reads its environment) and returns the watch that
// follows the screen reader, or null when the game speaks itself for the whole run; on_bus:
// whether the window starts on the accessibility bus.
std::shared_ptr<brivelo::ScreenReaderWatch> choose_voice(bool& on_bus) {
  const char* no_at_bridge = std::getenv(brivelo::NO_AT_BRIDGE_VARIABLE);
  const char* accessible = std::getenv(brivelo::ACCESSIBLE_VARIABLE);
  const char* voice = std::getenv(brivelo::VOICE_VARIABLE);
  // Before the watch's thread starts: from here on the toolkit, and the decision below, only
  // replace values in the environment.
  brivelo::reserve_startup_environment(
      brivelo::should_hide_from_accessibility_bus(no_at_bridge, accessible));
  brivelo::VoiceDecision decision = brivelo::decide_voice(no_at_bridge, accessible, voice, false);
  std::shared_ptr<brivelo::ScreenReaderWatch> watch;
  if (decision.follow_screen_reader) {  // otherwise the buses are never asked
    watch = std::make_shared<brivelo::ScreenReaderWatch>();
    decision = brivelo::decide_voice(no_at_bridge, accessible, voice,
                                     watch->first_answer(READER_START_WAIT));
  }
  brivelo::apply_voice_decision(decision);
  on_bus = decision.through_screen_reader;
  return watch;
}

// A failed toolkit check is written to standard error instead of opening wx's assertion dialog:
// a blind player cannot see that dialog, and it would silently stop the game.
void log_assertion(const wxString& file, int line, const wxString& func, const wxString& cond,
                   const wxString& msg) {
  std::cerr << "brivelo: wx assertion " << cond.utf8_string() << " failed in "
            << func.utf8_string() << " (" << file.utf8_string() << ":" << line
            << "): " << msg.utf8_string() << std::endl;
}

int report_no_display() {
  const char* display = std::getenv("DISPLAY");
  brivelo::StartupFailure failure{
      brivelo::FailureStage::display,
      std::string("no se pudo conectar con la pantalla (DISPLAY=") +
          (display != nullptr ? display : "sin definir") + ")",
      ""};
  std::unique_ptr<brivelo::Speech> speech;
  try {
    speech = std::make_unique<brivelo::Speech>();
  } catch (...) {
    // No voice either: standard error is all that is left.
  }
  brivelo::report_failure(failure, speech.get(), false);
  return brivelo::EXIT_STARTUP_FAILED;
}

// `--version` and bad usage are answered before the toolkit starts, so they need no display.
// Returns true when the game should start.
bool answer_command_line(int argc, char** argv, int& status) {
  const brivelo::CommandLine line =
      brivelo::parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
  std::cout << line.out << std::flush;
  std::cerr << line.err << std::flush;
  status = line.exit_status;
  return line.action == brivelo::CommandAction::play;
}

}  // namespace

int main(int argc, char** argv) {
  if (int status = 0; !answer_command_line(argc, argv, status)) return status;
  // Before the toolkit reads its environment, and before any other thread runs: the audio
  // device's latency is asked for while it opens.
  brivelo::AudioEngine::prepare_environment();
  // Who speaks: through Orca while it runs, otherwise the game's own voice.
  bool on_bus = false;
  std::shared_ptr<brivelo::ScreenReaderWatch> reader = choose_voice(on_bus);
  // The sounds are decoded while the toolkit starts (the window's engine takes them over).
  brivelo::AudioEngine::start_decoding_early(brivelo::sound_dir());
  // Whatever the toolkit has to say goes to standard error, never into a silent message box.
  brivelo::send_toolkit_log_to_stderr();
  // The toolkit would log its own English complaint about a missing display; ours replaces it.
  wxSetAssertHandler(log_assertion);
  wxLog::EnableLogging(false);
  if (!wxEntryStart(argc, argv)) return report_no_display();
  wxLog::EnableLogging(true);
  // The audio device opens while the window is built, so that the menu music can start with
  // the menu's first word. Not sooner: the device's opening loads SDL2_mixer and its libraries,
  // and the dynamic linker's lock it holds meanwhile held up the toolkit's start (by 2 to 5 ms).
  brivelo::EarlyAudio audio = brivelo::make_audio_early();

  auto& app = wxGetApp();
  app.speak_through_screen_reader(std::move(reader), on_bus);
  app.take_early_audio(std::move(audio));
  int status = 0;
  if (app.CallOnInit()) {
    status = app.OnRun();
    app.OnExit();
    if (app.exit_status() != 0) status = app.exit_status();
  } else {
    status = app.exit_status() != 0 ? app.exit_status() : brivelo::EXIT_STARTUP_FAILED;
  }
  wxEntryCleanup();
  return status;
}

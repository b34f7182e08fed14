// The game's one window: a 480 x 480 frame titled "Brivelo" holding the audio engine, the speech
// output and the play flow, a panel that takes every key, and plain labels for sighted
// onlookers (a heading, the current list, ten status values, a hint). It hands keys, the
// deferred boot and the close to the play flow and shows what the play flow asks it to show.
// UI thread only.
#pragma once

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "audio_engine/audio_engine.h"
#include "game/random.h"
#include "play/play_flow.h"
#include "shell/key_time.h"
#include "shell/startup_failure.h"
#include "shell/steady_clock.h"
#include "shell/wx_scheduler.h"
#include "ports/audio_out.h"
#include "ports/speech_out.h"

namespace brivelo {

class AccessibleDescriptionVoice;
class ScreenReaderWatch;
class VoiceChoice;

// The audio engine made before the window (its device opening under way), or why it could
// not be made; empty: the window makes it.
struct EarlyAudio {
  std::unique_ptr<AudioEngine> engine;
  std::exception_ptr failure;
};

class GameFrame final : public wxFrame, private View {
 public:
  // The window's initial size in pixels, and the width at which the hint is wrapped.
  static constexpr int WIDTH = 480;
  static constexpr int HEIGHT = 480;  // room for the eight menu rows and the hint
  static constexpr int HINT_WRAP = 440;

  // Creates the frame, then the audio engine, the speech output and the play flow (first round
  // state, unlocked achievements), binds the events, shows itself, boots the play flow and then
  // builds the labels; with a screen reader, the labels are built before the window is shown
  // and the boot is queued. When any of the three cannot be made, the window stays hidden and unbuilt and
  // failure() says why; speech() still gives the speech output if it could be made, so that
  // the failure can be told. The caller then reports it and destroys the frame.
  // reader: when given, the game speaks through the screen reader while the watch says it runs
  // and the window is on the accessibility bus (it keeps its own names from being read), and
  // in its own voice otherwise. on_bus: the window starts on the bus; if not, it joins the bus
  // when the watch first finds the screen reader. early: the audio engine made before the
  // window, or its failure, which the window takes as its own.
  explicit GameFrame(std::shared_ptr<ScreenReaderWatch> reader = nullptr, bool on_bus = false,
                     EarlyAudio early = {});
  ~GameFrame() override;

  const std::optional<StartupFailure>& failure() const { return _failure; }
  SpeechOut* speech() { return _speech.get(); }

  // The key front end, bound to the panel: key code, hardware key code and, for a key-down,
  // the instant the key went down (from the event's time stamp) to the play flow.
  // A key-down is handed on to the toolkit only while a name is typed, for its character.
  void on_key_down(wxKeyEvent& event);
  void on_key_up(wxKeyEvent& event);

 private:
  // Makes one part of the game; on an exception records the first failure and returns false.
  bool _make(const std::function<void()>& make);
  // Fills the panel: heading, list, status grid and hint, showing what the play flow has
  // already shown.
  void _build_ui();
  // The play flow's boot (the menu with its introduction and music), then the first look at
  // the sound output.
  void _boot();
  // Gives the panel the keys when the window becomes active; when it stops being active, or
  // the panel loses the keyboard, the play flow forgets the keys held.
  void _on_activate(wxActivateEvent& event);
  // A typed character (while a name is typed) to the play flow.
  void _on_char(wxKeyEvent& event);
  void _on_kill_focus(wxFocusEvent& event);
  void _on_close(wxCloseEvent& event);
  // Asks the audio engine whether the output still plays (it reopens a lost device itself, on
  // its helper thread) and tells the player when it stays lost, or when there was none at start.
  // Every OUTPUT_CHECK_MS, and at once when an opening of the device has ended; not before the
  // boot, so that the start-up notice comes after the menu's introduction.
  void _check_sound_output();

  // View
  void set_status(std::string_view key, const std::string& value) override;
  void set_menu_label(const std::string& text) override;
  void request_close() override;

  std::optional<StartupFailure> _failure;
  // Declared in the order they are made; destroyed in reverse, the play flow (which cancels
  // its timers) before the scheduler, the speech and the audio engine.
  std::unique_ptr<AudioOut> _audio;
  std::unique_ptr<SpeechOut> _speech;
  std::shared_ptr<ScreenReaderWatch> _reader;
  std::unique_ptr<AccessibleDescriptionVoice> _reader_voice;
  std::unique_ptr<VoiceChoice> _voice;  // the reader or _speech; null without a reader
  // How often texts held for the screen reader are looked at (ms): the menu's introduction is
  // heard this soon after the screen reader can hear the window.
  static constexpr int READER_FLUSH_MS = 50;
  wxTimer _reader_timer;
  bool _on_bus = false;
  SteadyClock _clock;
  WxScheduler _scheduler;
  StdUniformSource _random;
  KeyTimeMapper _key_times;  // the X server's key time stamps on _clock
  std::unique_ptr<PlayFlow> _flow;
  // How often the sound output is checked: a restarted sound server is heard again within
  // about this long.
  static constexpr int OUTPUT_CHECK_MS = 400;
  AudioEngine* _engine = nullptr;  // _audio, as the engine it is
  wxTimer _output_timer;
  bool _booted = false;
  bool _told_no_output = false;  // the start-up notice was given
  bool _bank_failed = false;  // a sound could not be decoded: the game has been told to end

  wxPanel* _panel = nullptr;
  wxStaticText* _menu_label = nullptr;
  std::map<std::string, wxStaticText*, std::less<>> _labels;  // by status key
  // What the play flow showed before the labels were made (its boot comes first); the labels
  // start with it.
  struct EarlyView {
    std::string menu;
    std::map<std::string, std::string, std::less<>> status;
  } _early;
};

// The game's audio engine: its device opened on its helper thread, its sounds decoded in the
// background (audio_engine.h). Throws as the engine does (a missing sound file).
std::unique_ptr<AudioEngine> make_audio_engine();
// The same made now, before the window is built, so that the device opens meanwhile; a failure
// is kept for the window to report.
EarlyAudio make_audio_early();

}  // namespace brivelo

#include "shell/game_frame.h"

#include <wx/defs.h>
#include <wx/font.h>
#include <wx/sizer.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <iostream>
#include <utility>

#include "achievements/achievements.h"
#include "audio_engine/audio_engine.h"
#include "history/history.h"
#include "paths/data_location.h"
#include "paths/paths.h"
#include "settings/settings.h"
#include "shell/accessible_voice.h"
#include "shell/brivelo_app.h"
#include "shell/failure_report.h"
#include "shell/startup_failure.h"
#include "speech/screen_reader_watch.h"
#include "speech/speech.h"
#include "speech/voice_choice.h"

namespace brivelo {

// The play flow compares key codes with its own constants; they must be wx's.
static_assert(KEY_BACK == WXK_BACK);
static_assert(KEY_RETURN == WXK_RETURN);
static_assert(KEY_ESCAPE == WXK_ESCAPE);
static_assert(KEY_SPACE == WXK_SPACE);
static_assert(KEY_SHIFT == WXK_SHIFT);
static_assert(KEY_ALT == WXK_ALT);
static_assert(KEY_CONTROL == WXK_CONTROL);
static_assert(KEY_CAPITAL == WXK_CAPITAL);
static_assert(KEY_END == WXK_END);
static_assert(KEY_HOME == WXK_HOME);
static_assert(KEY_LEFT == WXK_LEFT);
static_assert(KEY_UP == WXK_UP);
static_assert(KEY_RIGHT == WXK_RIGHT);
static_assert(KEY_DOWN == WXK_DOWN);
static_assert(KEY_NUMPAD0 == WXK_NUMPAD0);
static_assert(KEY_F1 == WXK_F1);
static_assert(KEY_F2 == WXK_F2);
static_assert(KEY_F5 == WXK_F5);
static_assert(KEY_F6 == WXK_F6);
static_assert(KEY_F7 == WXK_F7);
static_assert(KEY_F8 == WXK_F8);
static_assert(KEY_F9 == WXK_F9);
static_assert(KEY_F10 == WXK_F10);
static_assert(KEY_NUMLOCK == WXK_NUMLOCK);
static_assert(KEY_SCROLL == WXK_SCROLL);
static_assert(KEY_PAGEUP == WXK_PAGEUP);
static_assert(KEY_PAGEDOWN == WXK_PAGEDOWN);
static_assert(KEY_NUMPAD_ENTER == WXK_NUMPAD_ENTER);
static_assert(KEY_NUMPAD_INSERT == WXK_NUMPAD_INSERT);
static_assert(KEY_WINDOWS_LEFT == WXK_WINDOWS_LEFT);
static_assert(KEY_WINDOWS_RIGHT == WXK_WINDOWS_RIGHT);

namespace {

constexpr int HEADING_POINTS = 16;
constexpr int BORDER = 10;     // pixels around each item of the column
constexpr int GRID_VGAP = 4;   // pixels between status rows
constexpr int GRID_HGAP = 12;  // pixels between caption and value
constexpr const char* HINT =
    "Este panel es solo visual. Todo se juega por audio: usa el teclado, presiona H o F1 para "
    "escuchar los controles.";

wxString utf8(std::string_view text) { return wxString::FromUTF8(text.data(), text.size()); }

// X keysyms of keys that only modify others: Shift_L..Hyper_R, Mode_switch, and the
// ISO_Level3_Shift (AltGr) and ISO_Level5_Shift that the toolkit gives no key code of its own.
bool is_modifier_keysym(std::uint32_t keysym) {
  constexpr std::uint32_t SHIFT_L = 0xffe1, HYPER_R = 0xffee, MODE_SWITCH = 0xff7e;
  constexpr std::uint32_t ISO_LEVEL3_SHIFT = 0xfe03, ISO_LEVEL5_SHIFT = 0xfe11;
  return (keysym >= SHIFT_L && keysym <= HYPER_R) || keysym == MODE_SWITCH ||
         keysym == ISO_LEVEL3_SHIFT || keysym == ISO_LEVEL5_SHIFT;
}

// The play flow's key code: wx's, except that a modifier it does not name (AltGr) counts as Alt.
int play_key_code(const wxKeyEvent& event) {
  const int code = event.GetKeyCode();
  if (!is_lone_modifier(code) && is_modifier_keysym(event.GetRawKeyCode())) return KEY_ALT;
  return code;
}

// The X server's time stamp of a key event, in its milliseconds (0: none).
std::uint32_t key_time_stamp(const wxKeyEvent& event) {
  return static_cast<std::uint32_t>(event.GetTimestamp());
}

}  // namespace

GameFrame::GameFrame(std::shared_ptr<ScreenReaderWatch> reader, bool on_bus, EarlyAudio early)
    : wxFrame(nullptr, wxID_ANY, "Brivelo", wxDefaultPosition, wxSize(WIDTH, HEIGHT)),
      _reader(std::move(reader)),
      _on_bus(on_bus) {
  // Each part is attempted even after an earlier one failed, so that a failure of the sound
  // can still be spoken; the first failure is the one reported.
  _make([this, &early] {
    if (early.failure) std::rethrow_exception(early.failure);
    // The sound server can keep an opening waiting for half a minute: the device is opened on
    // the engine's helper thread, and the game starts without sound if there is none.
    auto engine = early.engine ? std::move(early.engine) : make_audio_engine();
    _engine = engine.get();
    _audio = std::move(engine);
  });
  // A game left without any voice goes on, and says so on standard error.
  _make([this] {
    SpeechOptions options;
    options.on_route = voice_route_reporter(std::cerr);
    _speech = std::make_unique<Speech>(std::move(options));
  });
  if (_failure) return;
  if (_reader) {
    _reader_voice = std::make_unique<AccessibleDescriptionVoice>();
    _voice = std::make_unique<VoiceChoice>(*_reader_voice, *_speech, [this] {
      return _on_bus && _reader->running();
    });
  }
  const bool made = _make([this] {
    // Chosen once for the run: every data file lives in this one folder.
    const DataLocation& data = data_location();
    if (!data.writable) {
      std::cerr << "brivelo: no data folder can be written (tried " << base_dir().string()
                << " and the personal data folder); rounds and achievements will not be saved\n";
    }
    _flow = std::make_unique<PlayFlow>(PlayFlowDeps{
        .audio = *_audio,
        .speech = _voice ? static_cast<SpeechOut&>(*_voice) : *_speech,
        .clock = _clock,
        .scheduler = _scheduler,
        .view = *this,
        .random = _random,
        .history_path = history_path(),
        .achievements_path = achievements_path(),
        .announce_personal_folder = data.made_now,
        .announce_nothing_writable = !data.writable,
        .settings_path = history_path().parent_path() / SETTINGS_FILE_NAME,
        .store_long_history_in_background = true,
    });
  });
  if (!made) return;

  _panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxTAB_TRAVERSAL | wxWANTS_CHARS);
  if (_reader_voice) {
    // The screen reader meets the window whole, its names already kept from it.
    _build_ui();
    keep_screen_reader_from_reading(*this);
    _reader_voice->attach(*_panel, [watch = _reader] { return watch->session(); });
    _reader_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { _reader_voice->flush(); });
    _reader_timer.Start(READER_FLUSH_MS);
    // Told on the watch's thread; the window outlives the watch's listener (see the destructor).
    _reader->set_listener([this](bool running) {
      CallAfter([this, running] {
        if (!running && _voice) _voice->reader_lost();
        if (running && !_on_bus) _on_bus = join_accessibility_bus();
      });
    });
  }
  _panel->Bind(wxEVT_KEY_DOWN, &GameFrame::on_key_down, this);
  _panel->Bind(wxEVT_KEY_UP, &GameFrame::on_key_up, this);
  _panel->Bind(wxEVT_CHAR, &GameFrame::_on_char, this);
  _panel->Bind(wxEVT_KILL_FOCUS, &GameFrame::_on_kill_focus, this);
  Bind(wxEVT_ACTIVATE, &GameFrame::_on_activate, this);
  Bind(wxEVT_CLOSE_WINDOW, &GameFrame::_on_close, this);
  _output_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { _check_sound_output(); });
  _output_timer.Start(OUTPUT_CHECK_MS);
  // Posted from the engine's helper thread; the window outlives the engine's listener.
  _engine->set_device_listener([this] { CallAfter([this] { _check_sound_output(); }); });
  Show();
  _panel->SetFocus();
  if (_reader_voice) {
    CallAfter([this] { _boot(); });  // once the window is on the bus and shown
    return;
  }
  // Without a screen reader the menu speaks as soon as the window is mapped, and the labels are
  // made after it (their fonts take about 10 ms): both before the event loop's first pass, so
  // that the window's first paint shows them.
  _boot();
  _build_ui();
}

void GameFrame::_boot() {
  try {
    _flow->boot();
  } catch (...) {
    // Told and ended as any failure during play: from the event loop.
    CallAfter([error = std::current_exception()] { std::rethrow_exception(error); });
  }
  _booted = true;
  // At once: the menu music starts with the introduction when the device is already open.
  _check_sound_output();
}

std::unique_ptr<AudioEngine> make_audio_engine() {
  return std::make_unique<AudioEngine>(sound_dir(), AudioEngine::DeviceStart::in_background);
}

EarlyAudio make_audio_early() {
  EarlyAudio early;
  try {
    early.engine = make_audio_engine();
  } catch (...) {
    early.failure = std::current_exception();
  }
  return early;
}

GameFrame::~GameFrame() {
  _output_timer.Stop();
  _reader_timer.Stop();
  if (_reader) _reader->set_listener(nullptr);
  if (_engine != nullptr) _engine->set_device_listener(nullptr);
  // The play flow goes first: it cancels its timers through the scheduler and may still use
  // the view (this window) while it goes.
  _flow.reset();
}

bool GameFrame::_make(const std::function<void()>& make) {
  try {
    make();
    return true;
  } catch (...) {
    if (!_failure) _failure = classify_startup_error(std::current_exception());
    return false;
  }
}

void GameFrame::_build_ui() {
  auto* column = new wxBoxSizer(wxVERTICAL);

  auto* heading = new wxStaticText(_panel, wxID_ANY, "Brivelo");
  heading->SetFont(wxFont(wxFontInfo(HEADING_POINTS).Family(wxFONTFAMILY_DEFAULT).Bold()));
  column->Add(heading, wxSizerFlags().Border(wxALL, BORDER));

  _menu_label = new wxStaticText(_panel, wxID_ANY, "");
  _menu_label->SetLabelText(utf8(_early.menu));
  column->Add(_menu_label, wxSizerFlags().Border(wxLEFT | wxRIGHT | wxBOTTOM, BORDER));

  auto* grid = new wxFlexGridSizer(static_cast<int>(STATUS_FIELDS.size()), 2, GRID_VGAP, GRID_HGAP);
  for (const StatusField& field : STATUS_FIELDS) {
    grid->Add(new wxStaticText(_panel, wxID_ANY, utf8(std::string(field.caption) + ":")));
    const auto early = _early.status.find(field.key);
    auto* value = new wxStaticText(_panel, wxID_ANY, "");
    value->SetLabelText(utf8(early != _early.status.end() ? early->second : std::string(EMPTY_VALUE)));
    grid->Add(value);
    _labels.emplace(std::string(field.key), value);
  }
  column->Add(grid, wxSizerFlags().Border(wxALL, BORDER));

  auto* hint = new wxStaticText(_panel, wxID_ANY, utf8(HINT));
  hint->Wrap(HINT_WRAP);
  column->Add(hint, wxSizerFlags().Border(wxALL, BORDER));

  _panel->SetSizer(column);
  _panel->Layout();  // also when the window is already shown
  _early = {};
}

// ---- Events --------------------------------------------------------------------------------------

void GameFrame::on_key_down(wxKeyEvent& event) {
  // The swing is judged from when the key went down, not from when this thread got to it.
  const std::optional<double> pressed_at = _key_times.event_time(key_time_stamp(event), _clock.now());
  // Not skipped: the toolkit's own handling (focus moves, character events) never happens,
  // but while a name is typed, when the key's character is wanted (the panel wants every
  // key, so nothing moves the focus).
  if (_reader_voice) _reader_voice->set_answering_key(true);
  _flow->on_key_down(play_key_code(event), event.GetRawKeyFlags(), pressed_at);
  if (_reader_voice) _reader_voice->set_answering_key(false);
  if (_flow->wants_characters()) event.Skip();
}

void GameFrame::_on_char(wxKeyEvent& event) {
  const wxChar character = event.GetUnicodeKey();
  if (character != WXK_NONE) _flow->on_char(static_cast<char32_t>(character));
}

void GameFrame::on_key_up(wxKeyEvent& event) {
  _key_times.event_time(key_time_stamp(event), _clock.now());  // sharpens the clocks' tie
  _flow->on_key_up(play_key_code(event), event.GetRawKeyFlags());
  event.Skip();
}

void GameFrame::_on_activate(wxActivateEvent& event) {
  if (event.GetActive() && _panel != nullptr) _panel->SetFocus();
  // Keys let go while another window has the keyboard never send their key-up here.
  if (!event.GetActive() && _flow) _flow->on_focus_lost();
  event.Skip();
}

void GameFrame::_on_kill_focus(wxFocusEvent& event) {
  if (_flow) _flow->on_focus_lost();
  event.Skip();
}

void GameFrame::_check_sound_output() {
  if (_engine == nullptr || !_flow || (!_booted && !_engine->bank_failure())) return;
  const bool was_open = _engine->output_open();
  const AudioEngine::OutputState state = _engine->check_output(std::chrono::steady_clock::now());
  if (_engine->bank_failure() && !_bank_failed) {
    // The sounds are decoded while the window comes up: one that cannot be is the same
    // failure to start as a missing one, told the same way.
    _bank_failed = true;
    report_failure(classify_startup_error(_engine->bank_failure()), speech(), true);
    if (auto* app = dynamic_cast<BriveloApp*>(wxTheApp)) app->set_exit_status(EXIT_STARTUP_FAILED);
    CallAfter([this] { Close(true); });  // from the event loop, also when found at the boot
    return;
  }
  switch (state) {
    case AudioEngine::OutputState::playing:
      break;
    case AudioEngine::OutputState::lost:
      if (was_open) std::cerr << "brivelo: se perdió la salida de sonido; reintentando" << std::endl;
      break;
    case AudioEngine::OutputState::lost_for_long:
      _flow->on_sound_output_lost();
      break;
    case AudioEngine::OutputState::reopened:
      std::cerr << "brivelo: la salida de sonido volvió" << std::endl;
      break;
    case AudioEngine::OutputState::missing_at_start:
      _told_no_output = true;
      std::cerr << "brivelo: todavía no hay salida de sonido ("
                << (_engine->device_error().empty() ? "el dispositivo no responde"
                                                    : _engine->device_error())
                << "); se reintentará" << std::endl;
      _flow->on_sound_output_missing();
      break;
    case AudioEngine::OutputState::opened:
      if (_told_no_output) std::cerr << "brivelo: ya hay salida de sonido" << std::endl;
      break;
  }
}

void GameFrame::_on_close(wxCloseEvent& event) {
  if (_flow) _flow->on_close();
  event.Skip();  // the frame is destroyed, and with the last window the event loop ends
}

// ---- View ----------------------------------------------------------------------------------------

void GameFrame::set_status(std::string_view key, const std::string& value) {
  if (_labels.empty()) {  // not built yet: shown once they are
    if (std::ranges::any_of(STATUS_FIELDS, [key](const StatusField& f) { return f.key == key; })) {
      _early.status.insert_or_assign(std::string(key), value);
    }
    return;
  }
  auto it = _labels.find(key);
  if (it == _labels.end()) return;
  it->second->SetLabelText(utf8(value));  // as text: an '&' is shown, not taken as a mnemonic
}

void GameFrame::set_menu_label(const std::string& text) {
  if (_menu_label == nullptr) {
    _early.menu = text;
    return;
  }
  _menu_label->SetLabelText(utf8(text));
  _panel->Layout();
}

void GameFrame::request_close() { Close(); }

}  // namespace brivelo

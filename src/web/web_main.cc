// The browser edition's shell: the same play flow as the desktop, driven by the page's keys and
// timers, heard through the page's audio context and its live regions or the browser's voice,
// with the data files kept in the page's storage.
//
// Everything runs on the browser's main thread: the page calls the exported functions below on
// key events, and timers come back through the browser's own timeouts, one after another, so
// nothing is locked (as on the desktop's UI thread).
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "audio_engine/mixer_policy.h"
#include "audio_engine/signal.h"
#include "game/random.h"
#include "play/play_flow.h"
#include "web/web_keys.h"

namespace brivelo {
namespace {

// ---- The page's side (game.js): sound, speech, labels, storage ---------------------------------

// clang-format off
EM_JS(void, page_play_pcm, (const std::int16_t* samples, int frames, int kind), {
  Module.brivelo.playPcm(HEAP16.subarray(samples >> 1, (samples >> 1) + 2 * frames), kind);
});
EM_JS(void, page_loop_start, (int channel, const char* name, const std::int16_t* samples, int frames, double gain), {
  Module.brivelo.loopStart(channel, UTF8ToString(name),
                           samples ? HEAP16.subarray(samples >> 1, (samples >> 1) + 2 * frames) : null, gain);
});
EM_JS(int, page_loop_known, (const char* name), { return Module.brivelo.loopKnown(UTF8ToString(name)) ? 1 : 0; });
EM_JS(void, page_loop_level, (int channel, double gain), { Module.brivelo.loopLevel(channel, gain); });
EM_JS(void, page_loop_stop, (int channel), { Module.brivelo.loopStop(channel); });
EM_JS(void, page_stop_all, (), { Module.brivelo.stopAll(); });
// The game wanted a sound of the bank that is not in: still loading, or lost.
EM_JS(void, page_sound_missing, (const char* name), { Module.brivelo.soundMissing(UTF8ToString(name)); });
EM_JS(void, page_master_gain, (double gain), { Module.brivelo.masterGain(gain); });
EM_JS(void, page_speak, (const char* text, int interrupt), { Module.brivelo.speak(UTF8ToString(text), !!interrupt); });
EM_JS(void, page_voice, (int rate, int volume), { Module.brivelo.voiceSettings(rate, volume); });
EM_JS(int, page_reader_voice, (), { return Module.brivelo.usesScreenReader() ? 1 : 0; });
EM_JS(void, page_status, (const char* key, const char* value), { Module.brivelo.status(UTF8ToString(key), UTF8ToString(value)); });
EM_JS(void, page_menu_label, (const char* text), { Module.brivelo.menuLabel(UTF8ToString(text)); });
EM_JS(void, page_close, (), { Module.brivelo.close(); });
// The stored text of one data file, or nothing (null) when the page has none.
EM_JS(char*, page_storage_get, (const char* key), {
  const text = Module.brivelo.storageGet(UTF8ToString(key));
  if (text === null) return 0;
  const size = lengthBytesUTF8(text) + 1;
  const out = _malloc(size);
  stringToUTF8(text, out, size);
  return out;
});
EM_JS(int, page_storage_writable, (), { return Module.brivelo.storageWritable() ? 1 : 0; });
// Every save of a data file ends by renaming its new text into place: from now on that rename
// first stores the text in the page's storage, and fails (refused_errno) when the storage
// refuses it, leaving both the folder's file and the stored text as they were. names: the data
// files of folder, one a line.
EM_JS(void, page_store_on_rename, (const char* folder, const char* names, int refused_errno), {
  const prefix = UTF8ToString(folder) + '/';
  const stored = UTF8ToString(names).split("\n");
  const rename = FS.rename;
  FS.rename = function (from, to) {
    const name = to.startsWith(prefix) ? to.slice(prefix.length) : null;
    if (!stored.includes(name)) return rename.call(FS, from, to);
    const before = Module.brivelo.storageGet(name);
    const text = FS.readFile(from, { encoding: "utf8" });
    if (text !== before && !Module.brivelo.storageSet(name, text)) throw new FS.ErrnoError(refused_errno);
    try {
      return rename.call(FS, from, to);
    } catch (e) {
      Module.brivelo.storageRestore(name, before);  // the folder keeps the old file: so does the storage
      throw e;
    }
  };
});
EM_JS(void, page_protect_folder, (), { FS.ignorePermissions = false; });
// clang-format on

// ---- Sound: the desktop's mix policy, pan law and rendering ------------------------------------

class WebAudioOut final : public PolicyAudioOut {
 public:
  // What the page's sound log records for each rendered sound.
  enum Kind { kOneShot = 0, kTone = 1 };

  // A sound of the bank, arrived while the game may already run: a loop that should be playing
  // starts now, from its first frame.
  void add_clip(const std::string& name, StereoClip clip) {
    _clips[name] = std::move(clip);
    if (const std::optional<LoopStart> loop = _loops.wanted(name)) _start(*loop);
  }

  // The mute is the ambience's and the music's alone: one-shots and tones always sound.
  void play_one_shot(const std::string& name, double pan, double gain, double rate) override {
    const auto entry = _clips.find(name);
    if (entry == _clips.end()) page_sound_missing(name.c_str());
    if (entry == _clips.end() || !playable_rate(rate)) return;
    const StereoClip& clip = entry->second;
    std::vector<std::int16_t> out(one_shot_sample_count(clip, rate));
    render_one_shot(clip, rate, pan_gains(pan, gain), out.data());
    page_play_pcm(out.data(), static_cast<int>(out.size() / 2), kOneShot);
  }

  void play_tone(const ToneParams& tone) override {
    if (!playable_tone(tone)) return;
    std::vector<std::int16_t> out(2 * tone_frame_count(tone.duration));
    render_tone(tone, out.data());
    page_play_pcm(out.data(), static_cast<int>(out.size() / 2), kTone);
  }

  void set_master_volume(double level) override { page_master_gain(master_gain(master_level(level))); }

  // The game has ended (as the desktop's window closes): every sound stops, and no loop starts
  // again when its sound arrives later.
  void stop_all() {
    _loops.stop_ambience();
    _loops.stop_menu_music();
    page_stop_all();
  }

 private:
  void apply_loops(const LoopChange& change) override {
    for (const int channel : change.stop) page_loop_stop(channel);
    for (const LoopStart& loop : change.start) _start(loop);
    if (change.level) page_loop_level(change.level->channel, loop_gain(change.level->level));
  }

  // Starts a loop from its first frame, converted for the mix as the desktop converts it; the
  // page keeps each loop's converted samples after the first start.
  void _start(const LoopStart& loop) {
    const std::string name(loop.name);
    const double gain = loop_gain(loop.level);
    if (page_loop_known(name.c_str())) {
      page_loop_start(loop.channel, name.c_str(), nullptr, 0, gain);
      return;
    }
    const auto entry = _clips.find(name);
    if (entry == _clips.end()) {
      if (loop.channel != MENU_MUSIC_CHANNEL) page_sound_missing(name.c_str());  // a round's, not the menu's
      return;
    }
    const std::vector<std::int16_t> pcm = to_pcm16(entry->second);
    page_loop_start(loop.channel, name.c_str(), pcm.data(), static_cast<int>(pcm.size() / 2), gain);
    _clips.erase(entry);  // the page keeps the loop from now on: not twice in memory
  }

  std::unordered_map<std::string, StereoClip> _clips;
};

// ---- Speech ------------------------------------------------------------------------------------

class WebSpeechOut final : public SpeechOut {
 public:
  void speak(const std::string& text, bool interrupt) override {
    if (text.empty()) return;
    page_speak(text.c_str(), interrupt ? 1 : 0);
    if (_tell_reader_settings) {
      _tell_reader_settings = false;
      if (page_reader_voice()) page_speak(READER_SETTINGS_NOTE, 0);
    }
  }
  void set_voice_rate(int rate) override {
    _rate = rate;
    page_voice(_rate, _volume);
    _tell_reader_settings = _started;
  }
  void set_voice_volume(int volume) override {
    _volume = volume;
    page_voice(_rate, _volume);
    _tell_reader_settings = _started;
  }
  // From now on a change of the voice's settings comes from the player's keys.
  void started() { _started = true; }

  // Queued after a voice setting's new level when the player's screen reader speaks.
  static constexpr const char* READER_SETTINGS_NOTE =
      "Con tu lector de pantalla valen sus propios ajustes de voz.";

 private:
  int _rate = 0;
  int _volume = 0;
  bool _started = false;
  bool _tell_reader_settings = false;
};

// ---- Time, timers, labels ----------------------------------------------------------------------

class WebClock final : public Clock {
 public:
  double now() const override { return emscripten_get_now() / 1000.0; }
};

class WebScheduler final : public Scheduler {
 public:
  TimerId call_after(int delay_ms, std::function<void()> fn) override {
    const TimerId id = ++_next;
    auto timer = std::make_unique<Timer>(Timer{this, id, std::move(fn), 0});
    Timer* raw = timer.get();
    _timers[id] = std::move(timer);
    raw->handle = emscripten_set_timeout(&WebScheduler::fire, delay_ms < 0 ? 0 : delay_ms, raw);
    return id;
  }
  void cancel(TimerId id) override {
    const auto entry = _timers.find(id);
    if (entry == _timers.end()) return;
    emscripten_clear_timeout(entry->second->handle);
    _timers.erase(entry);
  }

 private:
  struct Timer {
    WebScheduler* owner;
    TimerId id;
    std::function<void()> fn;
    long handle;
  };
  static void fire(void* data);

  TimerId _next = 0;
  std::map<TimerId, std::unique_ptr<Timer>> _timers;
};

class WebView final : public View {
 public:
  explicit WebView(WebAudioOut& audio) : _audio(audio) {}
  void set_status(std::string_view key, const std::string& value) override {
    page_status(std::string(key).c_str(), value.c_str());
  }
  void set_menu_label(const std::string& text) override { page_menu_label(text.c_str()); }
  // As the desktop's window closes: the sound ends with it.
  void request_close() override {
    _audio.stop_all();
    page_close();
  }

 private:
  WebAudioOut& _audio;
};

// ---- The page's tables: the window's captions and the game's key codes ------------------------

// The key codes the page's key map (game.js) and its on-screen controls (touch.js) send, by
// their names in play_flow.h.
constexpr std::pair<const char*, int> PAGE_KEY_CODES[] = {
    {"KEY_BACK", KEY_BACK},           {"KEY_RETURN", KEY_RETURN},
    {"KEY_ESCAPE", KEY_ESCAPE},       {"KEY_SPACE", KEY_SPACE},
    {"KEY_SHIFT", KEY_SHIFT},         {"KEY_ALT", KEY_ALT},
    {"KEY_CONTROL", KEY_CONTROL},     {"KEY_CAPITAL", KEY_CAPITAL},
    {"KEY_END", KEY_END},             {"KEY_HOME", KEY_HOME},
    {"KEY_LEFT", KEY_LEFT},           {"KEY_UP", KEY_UP},
    {"KEY_RIGHT", KEY_RIGHT},         {"KEY_DOWN", KEY_DOWN},
    {"KEY_NUMPAD0", KEY_NUMPAD0},     {"KEY_F1", KEY_F1},
    {"KEY_F2", KEY_F2},               {"KEY_F5", KEY_F5},
    {"KEY_F6", KEY_F6},               {"KEY_F7", KEY_F7},
    {"KEY_F8", KEY_F8},               {"KEY_F9", KEY_F9},
    {"KEY_F10", KEY_F10},             {"KEY_NUMLOCK", KEY_NUMLOCK},
    {"KEY_SCROLL", KEY_SCROLL},       {"KEY_PAGEUP", KEY_PAGEUP},
    {"KEY_PAGEDOWN", KEY_PAGEDOWN},   {"KEY_NUMPAD_ENTER", KEY_NUMPAD_ENTER},
    {"KEY_NUMPAD_INSERT", KEY_NUMPAD_INSERT}, {"KEY_WINDOWS_LEFT", KEY_WINDOWS_LEFT},
    {"KEY_WINDOWS_RIGHT", KEY_WINDOWS_RIGHT}, {"KEY_0", KEY_0},
    {"KEY_C", KEY_C},                 {"KEY_H", KEY_H},
    {"KEY_I", KEY_I},                 {"KEY_M", KEY_M},
    {"KEY_P", KEY_P},                 {"KEY_U", KEY_U},
};

// {"status": [{"key": "hole", "caption": "Hoyo"}, ...] in the window's order, "empty": the
// value shown before the first refresh, "keys": {"KEY_BACK": 8, ...}}.
// A text as a JSON string (the tables' texts hold no control characters).
std::string json_text(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string page_tables() {
  std::string status;
  for (const StatusField& field : STATUS_FIELDS) {
    status += (status.empty() ? "" : ",") + std::string("{\"key\":") + json_text(field.key) +
              ",\"caption\":" + json_text(field.caption) + "}";
  }
  std::string keys;
  for (const auto& [name, code] : PAGE_KEY_CODES) {
    keys += (keys.empty() ? "" : ",") + json_text(name) + ":" + std::to_string(code);
  }
  return "{\"status\":[" + status + "],\"empty\":" + json_text(EMPTY_VALUE) + ",\"keys\":{" + keys + "}}";
}

// ---- Data files in the page's storage ------------------------------------------------------------
//
// The play flow reads and writes its three files in an in-memory folder, exactly as on the
// desktop. Each save reaches the page's storage as the flow puts the new file in place, or fails
// there when the storage refuses it (full, or not allowed), so the flow tells the player as on a
// full desktop disk and keeps what it could not store for its next attempt. Before every key and
// timer the folder takes what the storage holds now: another tab of the site may have stored a
// round or a setting since, and the flow's saves merge their changes into what they read.
// When the storage refuses writing from the start, the folder is made read-only.

constexpr const char* DATA_DIR = "/brivelo";
constexpr std::array<const char*, 4> DATA_FILES = {"history.json", "achievements.json", "settings.json", "friends.json"};

std::string read_file(const std::string& path, bool* exists) {
  std::ifstream in(path, std::ios::binary);
  *exists = static_cast<bool>(in);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class PageStorage {
 public:
  // False when the storage refuses writing from the start (the folder is then read-only).
  bool open() {
    ::mkdir(DATA_DIR, 0755);
    pull();
    const bool writable = page_storage_writable() != 0;
    if (!writable) {
      page_protect_folder();
      ::chmod(DATA_DIR, 0555);
      for (const char* name : DATA_FILES) ::chmod(path(name).c_str(), 0444);
    }
    std::string names;
    for (const char* name : DATA_FILES) names += std::string(names.empty() ? "" : "\n") + name;
    page_store_on_rename(DATA_DIR, names.c_str(), ENOSPC);
    return writable;
  }
  static std::string path(const char* name) { return std::string(DATA_DIR) + "/" + name; }

  // The storage's texts into the folder, where they differ from the folder's files.
  void pull() {
    for (const char* name : DATA_FILES) {
      char* stored = page_storage_get(name);
      std::optional<std::string> text;
      if (stored != nullptr) {
        text = stored;
        std::free(stored);
      }
      const std::string file = path(name);
      bool exists = false;
      const std::string held = read_file(file, &exists);
      if (text && exists && *text == held) continue;
      if (text) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << *text;
      } else if (exists) {
        std::remove(file.c_str());
      }
    }
  }
};

// ---- The game ----------------------------------------------------------------------------------

struct Game {
  WebAudioOut audio;
  WebSpeechOut speech;
  WebClock clock;
  WebScheduler scheduler;
  WebView view{audio};
  std::unique_ptr<StdUniformSource> random;
  PageStorage storage;
  std::unique_ptr<PlayFlow> flow;
};

Game& game() {
  static Game instance;
  return instance;
}

void before_event() { game().storage.pull(); }

// The room the page decodes the next sound into (interleaved stereo floats).
std::vector<float>& clip_buffer() {
  static std::vector<float> buffer;
  return buffer;
}

void WebScheduler::fire(void* data) {
  auto* timer = static_cast<Timer*>(data);
  WebScheduler* owner = timer->owner;
  const auto entry = owner->_timers.find(timer->id);
  if (entry == owner->_timers.end()) return;
  std::unique_ptr<Timer> kept = std::move(entry->second);
  owner->_timers.erase(entry);
  before_event();
  kept->fn();
}

}  // namespace
}  // namespace brivelo

using namespace brivelo;

extern "C" {

// Room for one decoded sound of the bank (interleaved stereo floats); the page fills it and then
// calls web_clip_ready with the same name.
EMSCRIPTEN_KEEPALIVE float* web_clip_buffer(int frames) {
  clip_buffer().assign(2 * static_cast<std::size_t>(frames), 0.0f);
  return clip_buffer().data();
}
// The filled room becomes the sound's clip, without a copy.
EMSCRIPTEN_KEEPALIVE void web_clip_ready(const char* name, const float* samples, int frames) {
  std::vector<float>& buffer = clip_buffer();
  if (samples != buffer.data() || buffer.size() != 2 * static_cast<std::size_t>(frames)) return;
  StereoClip clip;
  clip.samples = std::move(buffer);
  buffer = {};
  game().audio.add_clip(name, std::move(clip));
}

// The page's tables as JSON (page_tables), kept for the page's whole life.
EMSCRIPTEN_KEEPALIVE const char* web_page_tables() {
  static const std::string tables = page_tables();
  return tables.c_str();
}

// Builds the play flow and shows the main menu. seed 0: every run plays differently.
EMSCRIPTEN_KEEPALIVE void web_start(double seed) {
  Game& g = game();
  if (g.flow) return;
  g.random = seed > 0 ? std::make_unique<StdUniformSource>(static_cast<std::uint64_t>(seed))
                      : std::make_unique<StdUniformSource>();
  const bool writable = g.storage.open();
  g.flow = std::make_unique<PlayFlow>(PlayFlowDeps{
      .audio = g.audio,
      .speech = g.speech,
      .clock = g.clock,
      .scheduler = g.scheduler,
      .view = g.view,
      .random = *g.random,
      .history_path = PageStorage::path("history.json"),
      .achievements_path = PageStorage::path("achievements.json"),
      .announce_nothing_writable = !writable,
      .settings_path = PageStorage::path("settings.json"),
      .speech_keys_note = std::string(WEB_KEYS_TEXT),
  });
  g.flow->boot();
  g.speech.started();
}

// pressed_ms: the key event's time stamp on the page's clock (the one WebClock reads), or 0.
EMSCRIPTEN_KEEPALIVE void web_key_down(int key_code, unsigned raw, double pressed_ms) {
  if (!game().flow) return;
  before_event();
  std::optional<double> pressed_at;
  if (pressed_ms > 0 && pressed_ms <= emscripten_get_now()) pressed_at = pressed_ms / 1000.0;
  game().flow->on_key_down(key_code, raw, pressed_at);
}
EMSCRIPTEN_KEEPALIVE void web_key_up(int key_code, unsigned raw) {
  if (game().flow) game().flow->on_key_up(key_code, raw);
}
// A character typed (a Unicode code point), sent right after its key's web_key_down.
EMSCRIPTEN_KEEPALIVE void web_char(unsigned code_point) {
  if (game().flow) game().flow->on_char(static_cast<char32_t>(code_point));
}
// 1 while a name is typed: every key with a character types it (see web_char).
EMSCRIPTEN_KEEPALIVE int web_wants_characters() { return game().flow && game().flow->wants_characters() ? 1 : 0; }
// The name being typed as it stands (UTF-8), for the page's name field; valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* web_typed_name() {
  static std::string text;
  text = game().flow ? game().flow->typed_name() : std::string();
  return text.c_str();
}
EMSCRIPTEN_KEEPALIVE void web_focus_lost() {
  if (game().flow) game().flow->on_focus_lost();
}
// 1 while the phase moves with Left and Right (the aim, in a hole or on the range), 0 while it
// moves with Up and Down (the rows of a list): the page's on-screen slider sends those.
EMSCRIPTEN_KEEPALIVE int web_aiming() {
  if (!game().flow) return 0;
  switch (game().flow->phase()) {
    case Phase::idle:
    case Phase::charging:
    case Phase::timing:
    case Phase::resolving:
    case Phase::holeComplete:
      return 1;
    default:
      return 0;
  }
}
// The page is being left: a last attempt to store what could not be stored.
EMSCRIPTEN_KEEPALIVE void web_close() {
  if (!game().flow) return;
  before_event();
  game().flow->on_close();
}

}  // extern "C"

int main() { return 0; }

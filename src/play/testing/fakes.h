// Test doubles for the play flow: a simulated clock with one-shot timers, a recording audio
// engine and speech output, a recording view, and a harness that builds a PlayFlow on them
// with a temporary data folder. Single-threaded, like the game's UI thread. Tests only.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "game/testing/fixed_draws.h"
#include "play/play_flow.h"
#include "ports/audio_out.h"
#include "ports/clock.h"
#include "ports/speech_out.h"

namespace brivelo::testing {

// ---------------------------------------------------------------------------------------------
// Simulated time: a clock that moves only when advanced, and one-shot timers that fire during
// advance() in due-time order (armed order on ties), each with the clock set to its own due
// time. Timers armed while firing are included when they fall due within the advance.
class SimTime final : public Clock, public Scheduler {
 public:
  double now() const override { return static_cast<double>(_now_us) / 1e6; }
  double now_ms() const { return static_cast<double>(_now_us) / 1e3; }

  TimerId call_after(int delay_ms, std::function<void()> fn) override {
    if (delay_ms < 0) throw std::invalid_argument("negative timer delay");
    TimerId id = _next_id++;
    std::int64_t due = _now_us + std::int64_t{delay_ms} * 1000;
    _timers.emplace(Key{due, id}, std::move(fn));
    _due_by_id.emplace(id, due);
    _armed.push_back({id, delay_ms, now()});
    return id;
  }

  void cancel(TimerId id) override {
    auto it = _due_by_id.find(id);
    if (it == _due_by_id.end()) return;
    _timers.erase(Key{it->second, id});
    _due_by_id.erase(it);
    ++_cancelled;
  }

  // Moves the clock forward by ms (fractions allowed, microsecond resolution), firing every
  // timer that falls due up to and including the new time.
  void advance(double ms) {
    std::int64_t target = _now_us + static_cast<std::int64_t>(std::llround(ms * 1000.0));
    while (!_timers.empty() && _timers.begin()->first.first <= target) {
      auto node = _timers.extract(_timers.begin());
      _due_by_id.erase(node.key().second);
      _now_us = node.key().first;
      node.mapped()();
    }
    _now_us = target;
  }

  std::size_t pending() const { return _timers.size(); }
  // Milliseconds from now until the next pending timer, if any.
  std::optional<double> next_due_in_ms() const {
    if (_timers.empty()) return std::nullopt;
    return static_cast<double>(_timers.begin()->first.first - _now_us) / 1e3;
  }
  std::size_t cancelled() const { return _cancelled; }

  struct Armed {
    TimerId id;
    int delay_ms;
    double at;  // seconds on this clock when armed
  };
  // Every timer armed so far, in order.
  const std::vector<Armed>& armed() const { return _armed; }

 private:
  using Key = std::pair<std::int64_t, TimerId>;  // (due in microseconds, id)
  std::int64_t _now_us = 0;
  TimerId _next_id = 1;
  std::map<Key, std::function<void()>> _timers;
  std::map<TimerId, std::int64_t> _due_by_id;
  std::vector<Armed> _armed;
  std::size_t _cancelled = 0;
};

// ---------------------------------------------------------------------------------------------
// One call made to the audio engine.
struct AudioCall {
  double time = 0.0;  // seconds on the simulated clock
  // "one_shot", "tone", "start_ambience", "stop_ambience", "set_wind_level",
  // "start_menu_music", "stop_menu_music", "toggle_mute"
  std::string kind;
  std::string name;  // one-shot sound name
  double pan = 0.0;  // one-shot pan (tones: tone.pan)
  double gain = 0.0;
  double rate = 0.0;
  ToneParams tone;         // for "tone"
  bool rain = false;       // for "start_ambience"
  double wind_kmh = 0.0;   // for "set_wind_level"
  bool muted = false;      // the loops were muted when the call came
};

// Records every call with the simulated time; keeps the music flag and the mute like the engine.
class FakeAudio final : public AudioOut {
 public:
  explicit FakeAudio(const Clock& clock) : _clock(clock) {}

  void play_one_shot(const std::string& name, double pan, double gain, double rate) override {
    AudioCall c = base("one_shot");
    c.name = name;
    c.pan = pan;
    c.gain = gain;
    c.rate = rate;
    calls.push_back(c);
  }
  void play_tone(const ToneParams& tone) override {
    AudioCall c = base("tone");
    c.tone = tone;
    c.pan = tone.pan;
    c.gain = tone.gain;
    calls.push_back(c);
  }
  void start_ambience(bool rain) override {
    AudioCall c = base("start_ambience");
    c.rain = rain;
    calls.push_back(c);
    ambience_running = true;
  }
  void stop_ambience() override {
    calls.push_back(base("stop_ambience"));
    ambience_running = false;
  }
  void set_wind_level(double speed_kmh) override {
    AudioCall c = base("set_wind_level");
    c.wind_kmh = speed_kmh;
    calls.push_back(c);
  }
  void start_menu_music() override {
    calls.push_back(base("start_menu_music"));
    _music = true;
  }
  void stop_menu_music() override {
    calls.push_back(base("stop_menu_music"));
    _music = false;
  }
  bool menu_music_playing() const override { return _music; }
  bool toggle_mute() override {
    _muted = !_muted;
    calls.push_back(base("toggle_mute"));
    return _muted;
  }
  bool muted() const override { return _muted; }
  void set_master_volume(double level) override { master_volumes.push_back(level); }

  // Calls of one kind, in order.
  std::vector<AudioCall> of_kind(const std::string& kind) const {
    std::vector<AudioCall> out;
    for (const AudioCall& c : calls)
      if (c.kind == kind) out.push_back(c);
    return out;
  }
  // One-shots and tones, in order: all audible, since the mute silences only the loops.
  std::vector<AudioCall> heard() const {
    std::vector<AudioCall> out;
    for (const AudioCall& c : calls)
      if (c.kind == "one_shot" || c.kind == "tone") out.push_back(c);
    return out;
  }
  std::size_t count(const std::string& kind) const { return of_kind(kind).size(); }
  void clear() { calls.clear(); }

  std::vector<AudioCall> calls;
  bool ambience_running = false;
  // Every level of the whole mix set, in order (kept apart from calls: no sound is played).
  std::vector<double> master_volumes;

 private:
  AudioCall base(const char* kind) const {
    AudioCall c;
    c.time = _clock.now();
    c.kind = kind;
    c.muted = _muted;
    return c;
  }
  const Clock& _clock;
  bool _music = false;
  bool _muted = false;
};

// ---------------------------------------------------------------------------------------------
struct Utterance {
  std::string text;
  bool interrupt = false;
  double time = 0.0;  // seconds on the simulated clock
};

class FakeSpeech final : public SpeechOut {
 public:
  explicit FakeSpeech(const Clock& clock) : _clock(clock) {}
  void speak(const std::string& text, bool interrupt) override {
    said.push_back({text, interrupt, _clock.now()});
  }
  void set_voice_rate(int rate) override { rates.push_back({rate, said.size()}); }
  void set_voice_volume(int volume) override { volumes.push_back({volume, said.size()}); }
  bool screen_reader_speaks() const override { return screen_reader; }
  // Set by a test: the player's screen reader speaks the texts.
  bool screen_reader = false;
  // Text of the last utterance ("" when nothing was said).
  std::string last() const { return said.empty() ? std::string() : said.back().text; }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Utterance& u : said) out.push_back(u.text);
    return out;
  }
  void clear() { said.clear(); }

  std::vector<Utterance> said;
  // Every rate and volume sent, in order, each with the number of utterances said before it.
  struct Setting {
    int value = 0;
    std::size_t before = 0;
    friend bool operator==(const Setting&, const Setting&) = default;
  };
  std::vector<Setting> rates;
  std::vector<Setting> volumes;

  // What a listener hears of the utterances so far on a model voice that speaks `chars_per_s`
  // characters a second (about the synthesiser's default rate on the game's Spanish texts: a
  // 40-character hole result takes about 3 s). An utterance starts when the one before it ends;
  // one that interrupts cuts off what is being said and drops what is waiting.
  struct Heard {
    std::string text;
    double start = 0.0;  // seconds on the simulated clock
    double end = 0.0;    // when it stopped being heard
    bool whole = false;  // heard to its end (false: cut off, or dropped before it began)
  };
  std::vector<Heard> heard(double chars_per_s = 14.0) const {
    std::vector<Heard> out;
    for (const Utterance& u : said) {
      if (u.text.empty()) continue;
      double start = u.time;
      if (u.interrupt) {
        for (Heard& h : out) {
          if (h.end <= u.time) continue;
          h.whole = false;
          h.end = std::max(h.start, u.time);
          if (h.start > u.time) h.start = h.end = u.time;  // dropped while waiting
        }
      } else if (!out.empty()) {
        start = std::max(start, out.back().end);
      }
      std::size_t chars = 0;
      for (unsigned char c : u.text) chars += (c & 0xC0) != 0x80;  // code points of UTF-8
      out.push_back({u.text, start, start + static_cast<double>(chars) / chars_per_s, true});
    }
    return out;
  }

 private:
  const Clock& _clock;
};

// ---------------------------------------------------------------------------------------------
// Records what the window would show. Value labels start as the em dash, as the window builds
// them; set_status with a key that is not a status field is recorded in bad_keys.
class FakeView final : public View {
 public:
  FakeView() {
    for (const StatusField& f : STATUS_FIELDS) labels[std::string(f.key)] = std::string(EMPTY_VALUE);
  }
  void set_status(std::string_view key, const std::string& value) override {
    auto it = labels.find(std::string(key));
    if (it == labels.end()) {
      bad_keys.emplace_back(key);
      return;
    }
    it->second = value;
  }
  void set_menu_label(const std::string& text) override {
    menu_label = text;
    ++menu_label_sets;
  }
  void request_close() override { ++close_requests; }

  std::string label(const std::string& key) const { return labels.at(key); }

  std::map<std::string, std::string> labels;
  std::vector<std::string> bad_keys;
  std::string menu_label;
  int menu_label_sets = 0;
  int close_requests = 0;
};

// ---------------------------------------------------------------------------------------------
// A temporary folder, removed with everything in it when destroyed.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brivelo_flow_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    _path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return _path; }

 private:
  std::filesystem::path _path;
};

// A finished round as the history file stores it (only what the game reads back varies).
struct StoredRound {
  std::string course_id;  // empty: the record has no course_id
  int total_strokes = 25;
  int total_par = 23;
};

// ---------------------------------------------------------------------------------------------
// A PlayFlow on fakes with its own data folder. The flow is built on first use of flow(), so a
// test can write the data files first (achievements are read when the flow is built).
class FlowHarness {
 public:
  // draws: the random draws the game takes, in order; `then` once they are used up.
  explicit FlowHarness(std::vector<double> draws = {}, double then = 0.5)
      : random({}, then) {
    for (double draw : draws) random.push({draw});
  }

  PlayFlow& flow() {
    if (!_flow) {
      _flow = std::make_unique<PlayFlow>(PlayFlowDeps{
          .audio = audio,
          .speech = speech,
          .clock = time,
          .scheduler = time,
          .view = view,
          .random = random,
          .history_path = history_path(),
          .achievements_path = achievements_path(),
          .announce_personal_folder = announce_personal_folder,
          .announce_nothing_writable = announce_nothing_writable,
          .settings_path = settings_path(),
          .local_date_time = [] { return std::string("2026-12-15T10:30:00"); },
          .speech_keys_note = speech_keys_note,
          .store_long_history_in_background = store_long_history_in_background,
      });
    }
    return *_flow;
  }

  // boot() and the 500 ms input gate: the menu is current and keys are accepted.
  PlayFlow& boot_ready() {
    flow().boot();
    time.advance(500);
    return flow();
  }

  // A full key stroke: key-down then key-up.
  void press(int key, std::uint32_t raw = 0) {
    flow().on_key_down(key, raw);
    flow().on_key_up(key, raw);
  }
  // Key-down only (the key stays held until release).
  void hold(int key, std::uint32_t raw = 0) { flow().on_key_down(key, raw); }
  void release(int key, std::uint32_t raw = 0) { flow().on_key_up(key, raw); }

  // Where the flow keeps its data files; a test may point them elsewhere before flow().
  const std::filesystem::path& history_path() const { return history_file; }
  const std::filesystem::path& achievements_path() const { return achievements_file; }
  const std::filesystem::path& settings_path() const { return settings_file; }

  static void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }
  static std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Writes history.json holding these rounds, oldest first.
  void write_history(const std::vector<StoredRound>& rounds) const {
    std::string text = "[";
    for (std::size_t i = 0; i < rounds.size(); ++i) {
      const StoredRound& r = rounds[i];
      text += i == 0 ? "\n" : ",\n";
      text += "  {\n    \"date\": \"2026-01-01T10:00:00\",\n";
      if (!r.course_id.empty()) text += "    \"course_id\": \"" + r.course_id + "\",\n";
      text += "    \"total_strokes\": " + std::to_string(r.total_strokes) + ",\n";
      text += "    \"total_par\": " + std::to_string(r.total_par) + ",\n";
      text += "    \"diff\": " + std::to_string(r.total_strokes - r.total_par) + ",\n";
      text += "    \"fairways_hit\": 0,\n    \"fairways_attempted\": 0,\n";
      text += "    \"greens_in_regulation\": 0,\n    \"total_putts\": 12\n  }";
    }
    text += rounds.empty() ? "]" : "\n]";
    write_file(history_path(), text);
  }

  // Declared in order of construction: the flow goes first on destruction.
  TempDir dir;
  SimTime time;
  FakeAudio audio{time};
  FakeSpeech speech{time};
  FakeView view;
  FixedDraws random;
  std::filesystem::path history_file = dir.path() / "history.json";
  std::filesystem::path achievements_file = dir.path() / "achievements.json";
  bool announce_personal_folder = false;  // set before flow(): the data folder was just made
  bool announce_nothing_writable = false; // set before flow(): no folder can be written
  std::filesystem::path settings_file = dir.path() / "settings.json";
  std::string speech_keys_note;  // set before flow(): another shell's keys, told by F2
  bool store_long_history_in_background = false;  // set before flow(): as the desktop does

 private:
  std::unique_ptr<PlayFlow> _flow;
};

}  // namespace brivelo::testing

namespace brivelo {
// Reaches the flow's private parts for tests that cannot get there through keys and timers.
class PlayFlowPeer {
 public:
  static void set_phase(PlayFlow& flow, Phase phase) { flow._ctx.set_phase(phase); }
  static void set_practice_aim(PlayFlow& flow, int aim) { flow._hole.practice()._aim = aim; }
  static void set_charge_power(PlayFlow& flow, double power) { flow._hole.swing()._power = power; }
  static std::size_t pending_timers(const PlayFlow& flow) { return flow._ctx.timers.pending(); }
  static void check_achievement(PlayFlow& flow, std::string_view id) { flow._ctx.player.check_achievement(id); }
};
}  // namespace brivelo

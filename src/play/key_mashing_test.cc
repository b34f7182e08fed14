// Key mashing: random key presses and releases, timer expiries and clock jumps fed to the play
// flow on the simulated clock, with every rule of play checked after every single event:
//   - only the phase transitions of the game's table happen, each through its kind of event;
//   - the stoppable chains (power tone, timing tick, beacon) run only in their phase, the
//     beacon as one chain, and a phase that waits for a timer always has one pending;
//   - no shot or hole sound or message arrives in a phase that cannot take it;
//   - aim within -45..45 in steps of 5, distance never negative, the ball's lie one of the
//     five resting lies, the labels equal to the state;
//   - a held key acts once, keys before the input gate do nothing, no key stays held for ever;
//   - choosing "Salir" and closing leaves no timer behind.
// Every run is seeded; a failure prints the seed, the step and the last events, so it replays.
//
// BRIVELO_MASHING_EVENTS sets the number of events (default 50000, shared over five seeds);
// BRIVELO_MASHING_SEED runs one seed only. The soak test runs a million.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "game/clubs.h"
#include "game/courses.h"
#include "game/describe.h"
#include "game/lies.h"
#include "game/random.h"
#include "game/text.h"
#include "play/play_flow.h"
#include "play/testing/fakes.h"
#include "play/testing/scripted_player.h"

namespace brivelo::testing {
namespace {

constexpr std::size_t DEFAULT_EVENTS = 50000;
constexpr std::uint64_t DEFAULT_SEEDS[] = {11, 22, 33, 44, 55};
constexpr std::size_t EVENTS_SHOWN_ON_FAILURE = 25;

std::size_t env_count(const char* name, std::size_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  return static_cast<std::size_t>(std::strtoull(text, nullptr, 10));
}

// ---- A monotonic clock that can jump ahead of the timers ---------------------------------------
// A machine that wakes from sleep sees its clock leap while timers fire late: the flow reads
// this clock, the timers run on SimTime.
class JumpingClock final : public Clock {
 public:
  explicit JumpingClock(const SimTime& time) : _time(time) {}
  double now() const override { return _time.now() + _offset_s; }
  void jump(double seconds) { _offset_s += seconds; }

 private:
  const SimTime& _time;
  double _offset_s = 0.0;
};

// ---- Outputs that note the phase in which each sound and message arrived --------------------------
struct Heard {
  std::string kind;  // "one_shot" or "tone"
  std::string name;  // one-shot sound
  double rate = 0.0;
  ToneParams tone;
  Phase phase = Phase::menu;
  Mode mode = Mode::round;
  double at = 0.0;   // seconds on the timers' clock
};

struct Said {
  std::string text;
  bool interrupt = false;
  Phase phase = Phase::menu;
};

class PhaseAudio final : public AudioOut {
 public:
  explicit PhaseAudio(const SimTime& time) : _time(time) {}
  void watch(const PlayFlow* flow) { _flow = flow; }

  void play_one_shot(const std::string& name, double, double, double rate) override {
    Heard h = base("one_shot");
    h.name = name;
    h.rate = rate;
    heard.push_back(std::move(h));
  }
  void play_tone(const ToneParams& tone) override {
    Heard h = base("tone");
    h.tone = tone;
    heard.push_back(std::move(h));
  }
  void start_ambience(bool) override {}
  void stop_ambience() override {}
  void set_wind_level(double) override {}
  void start_menu_music() override { _music = true; }
  void stop_menu_music() override { _music = false; }
  bool menu_music_playing() const override { return _music; }
  bool toggle_mute() override { return _muted = !_muted; }
  bool muted() const override { return _muted; }

  std::vector<Heard> heard;

 private:
  Heard base(const char* kind) const {
    Heard h;
    h.kind = kind;
    if (_flow != nullptr) {
      h.phase = _flow->phase();
      h.mode = _flow->mode();
    }
    h.at = _time.now();
    return h;
  }
  const SimTime& _time;
  const PlayFlow* _flow = nullptr;
  bool _music = false;
  bool _muted = false;
};

class PhaseSpeech final : public SpeechOut {
 public:
  void watch(const PlayFlow* flow) { _flow = flow; }
  void speak(const std::string& text, bool interrupt) override {
    said.push_back({text, interrupt, _flow != nullptr ? _flow->phase() : Phase::menu});
  }
  std::vector<Said> said;

 private:
  const PlayFlow* _flow = nullptr;
};

// ---- Keys ------------------------------------------------------------------------------------------
struct KeyDef {
  int code;
  std::uint32_t raw;  // the hardware code of the physical key
  int weight;         // how often the masher hits it
};

// Keypad 0 and keypad Insert are one physical key (NumLock decides which code arrives).
constexpr std::uint32_t KEYPAD0_RAW = 90;
const std::array<KeyDef, 24> KEYS = {{
    {KEY_SPACE, 65, 30},        {KEY_RETURN, 36, 6},     {KEY_NUMPAD_ENTER, 104, 2},
    {KEY_ESCAPE, 9, 2},         {KEY_BACK, 22, 2},       {KEY_UP, 111, 5},
    {KEY_DOWN, 116, 6},         {KEY_LEFT, 113, 6},      {KEY_RIGHT, 114, 6},
    {KEY_0, 19, 2},             {KEY_NUMPAD0, KEYPAD0_RAW, 1},
    {KEY_NUMPAD_INSERT, KEYPAD0_RAW, 1},                  {KEY_C, 54, 4},
    {KEY_H, 43, 1},             {KEY_I, 31, 2},          {KEY_M, 58, 2},
    {KEY_F1, 67, 1},            {KEY_SHIFT, 50, 2},      {KEY_CONTROL, 37, 1},
    {'A', 38, 1},               {'Z', 52, 1},            {'9', 18, 1},
    {KEY_PAGEUP, 112, 1},       {KEY_P, 33, 1},
}};

const KeyDef& key_def(int code) {
  for (const KeyDef& k : KEYS)
    if (k.code == code) return k;
  return KEYS[0];
}

// The held-key identity the front end uses: the raw code when known, else the key code.
std::uint64_t held_id(int code, std::uint32_t raw) {
  return raw != 0 ? (std::uint64_t{1} << 32 | raw) : static_cast<std::uint32_t>(code);
}

// ---- The phase table -----------------------------------------------------------------------------
enum class Cause { key, timer, jump, close };

const std::set<std::pair<Phase, Phase>> KEY_TRANSITIONS = {
    {Phase::menu, Phase::courseselect},   {Phase::menu, Phase::idle},
    {Phase::menu, Phase::soundschool},    {Phase::courseselect, Phase::idle},
    {Phase::courseselect, Phase::menu},   {Phase::soundschool, Phase::menu},
    {Phase::idle, Phase::charging},       {Phase::idle, Phase::menu},
    {Phase::charging, Phase::timing},     {Phase::timing, Phase::resolving},
    {Phase::roundComplete, Phase::menu},
    {Phase::menu, Phase::calibration},    {Phase::calibration, Phase::menu},
    {Phase::menu, Phase::friendssetup},   {Phase::friendssetup, Phase::menu},
    {Phase::friendssetup, Phase::idle},   {Phase::friendssetup, Phase::courseselect},
    {Phase::courseselect, Phase::friendssetup},
};
const std::set<std::pair<Phase, Phase>> TIMER_TRANSITIONS = {
    {Phase::resolving, Phase::idle},
    {Phase::resolving, Phase::holeComplete},
    {Phase::holeComplete, Phase::idle},
    {Phase::holeComplete, Phase::roundComplete},
    {Phase::calibration, Phase::menu},
};

bool resting_lie(Lie lie) {
  return lie == Lie::tee || lie == Lie::fairway || lie == Lie::rough || lie == Lie::bunker ||
         lie == Lie::green;
}

// ---- The masher ------------------------------------------------------------------------------------
class Masher {
 public:
  explicit Masher(std::uint64_t seed) : _seed(seed), _rng(seed), _draws(seed * 7919 + 1) {
    build_flow();
  }

  // Runs `events` random events; the first broken rule stops the run and is returned.
  std::optional<std::string> run(std::size_t events) {
    for (_step = 0; _step < events && !_problem; ++_step) random_event();
    return _problem;
  }

  const std::map<Phase, std::size_t>& visits() const { return _visits; }
  const std::set<std::pair<Phase, Phase>>& transitions_seen() const { return _seen; }
  std::size_t rounds_finished() const { return _rounds_finished; }
  std::size_t closes() const { return _closes; }

 private:
  struct Before {
    Phase phase;
    Mode mode;
    bool input_ready;
    std::map<std::string, std::string> labels;
    int aim;
    int practice_aim;
    double distance;
    int strokes;
    bool typing;  // a name was being typed: P is a letter of it
  };

  // ---- building and closing the window ----
  void build_flow() {
    _flow.reset();
    _audio.watch(nullptr);
    _speech.watch(nullptr);
    _flow = std::make_unique<PlayFlow>(PlayFlowDeps{
        .audio = _audio, .speech = _speech, .clock = _clock, .scheduler = _time, .view = _view,
        .random = _draws, .history_path = _dir.path() / "history.json",
        .achievements_path = _dir.path() / "achievements.json",
        .local_date_time = [] { return std::string("2026-12-15T10:30:00"); }});
    _audio.watch(_flow.get());
    _speech.watch(_flow.get());
    _held.clear();
    _lesson_sounds.clear();
    _flow->boot();
    _audio.heard.clear();
    _speech.said.clear();
  }

  // "Salir" asked the window to close: the window closes, and a new game starts.
  void close_and_restart() {
    _flow->on_close();
    if (_flow->beacon_pending()) fail("the beacon still runs after closing");
    _flow.reset();
    if (_time.pending() != 0) {
      fail(std::to_string(_time.pending()) + " timers outlive the closed window");
    }
    ++_closes;
    build_flow();
  }

  // ---- events ----
  void random_event() {
    const int roll = std::uniform_int_distribution<int>(0, 999)(_rng);
    if (roll < 330) {
      key_down(pick_key(), pick_raw());
    } else if (roll < 500) {
      key_up_random();
    } else if (roll < 640) {
      const KeyDef& k = pick_key();
      const std::uint32_t raw = pick_raw() ? k.raw : 0;
      key_down(k, raw != 0);
      if (!_problem) key_up(k.code, raw);
    } else if (roll < 790) {
      fire_next_timer();
    } else if (roll < 880) {
      advance(std::uniform_real_distribution<double>(0.0, 400.0)(_rng));
    } else if (roll < 900) {
      advance(std::uniform_real_distribution<double>(1000.0, 30000.0)(_rng));
    } else if (roll < 915) {
      clock_jump(std::uniform_real_distribution<double>(0.001, 20.0)(_rng));
    } else {
      aimed_swing();
    }
  }

  // In the lists (menu, course selection, school) Space acts as Enter: hit it less there, so
  // that every row gets chosen now and then; in the menu Up more, so that the rows above the
  // last are reached going up from the first.
  const KeyDef& pick_key() {
    const bool in_menu = _flow->phase() == Phase::menu;
    const bool in_list = in_menu || _flow->phase() == Phase::courseselect ||
                         _flow->phase() == Phase::soundschool;
    // In the calibration Escape ends it at once: hit it less, so that it runs to its end too.
    const bool calibrating = _flow->phase() == Phase::calibration;
    // A game with friends' set-up and its course list are left one step back per Escape: hit
    // it more there.
    const bool setting_up = _flow->phase() == Phase::friendssetup || _flow->phase() == Phase::courseselect;
    const auto weight = [in_menu, in_list, calibrating, setting_up](const KeyDef& k) {
      if (calibrating && k.code == KEY_ESCAPE) return 1;
      if (setting_up && k.code == KEY_ESCAPE) return 4 * k.weight;
      if (in_menu && k.code == KEY_UP) return 3 * k.weight;
      return in_list && k.code == KEY_SPACE ? 2 : k.weight;
    };
    int total = 0;
    for (const KeyDef& k : KEYS) total += weight(k);
    int roll = std::uniform_int_distribution<int>(0, total - 1)(_rng);
    for (const KeyDef& k : KEYS) {
      if (roll < weight(k)) return k;
      roll -= weight(k);
    }
    return KEYS[0];
  }
  bool pick_raw() { return std::uniform_int_distribution<int>(0, 1)(_rng) == 1; }

  void key_down(const KeyDef& key, bool with_raw) {
    const std::uint32_t raw = with_raw ? key.raw : 0;
    const bool repeat = _held.contains(held_id(key.code, raw));
    note("down " + std::to_string(key.code) + (raw != 0 ? "/" + std::to_string(raw) : ""));
    const Before before = snapshot();
    _flow->on_key_down(key.code, raw);
    if (before.input_ready) _held.insert(held_id(key.code, raw));
    after_key(before, key.code, repeat);
  }

  void key_up(int code, std::uint32_t raw) {
    note("up " + std::to_string(code) + (raw != 0 ? "/" + std::to_string(raw) : ""));
    const Before before = snapshot();
    _flow->on_key_up(code, raw);
    _held.erase(held_id(code, raw));
    _held.erase(held_id(code, 0));
    check_quiet(before, "a key-up");
    check_all(before, Cause::key);
  }

  // Releases a held key (now and then arriving as keypad Insert, as with NumLock), or a key
  // that is not held at all.
  void key_up_random() {
    if (!_held.empty() && std::uniform_int_distribution<int>(0, 4)(_rng) != 0) {
      auto it = _held.begin();
      std::advance(it, std::uniform_int_distribution<std::size_t>(0, _held.size() - 1)(_rng));
      const std::uint64_t id = *it;
      if (id >> 32 != 0) {
        const auto raw = static_cast<std::uint32_t>(id);
        int code = KEY_SPACE;
        for (const KeyDef& k : KEYS)
          if (k.raw == raw) code = k.code;
        if (raw == KEYPAD0_RAW) code = pick_raw() ? KEY_NUMPAD0 : KEY_NUMPAD_INSERT;
        key_up(code, raw);
      } else {
        key_up(static_cast<int>(id), 0);
      }
      return;
    }
    const KeyDef& k = pick_key();
    key_up(k.code, pick_raw() ? k.raw : 0);
  }

  void fire_next_timer() {
    const std::optional<double> due = _time.next_due_in_ms();
    if (!due) return;
    note("timer in " + std::to_string(*due) + " ms");
    step_time(*due);
  }

  // Moves time forward, firing the timers one due instant at a time, checking after each.
  void advance(double ms) {
    note("advance " + std::to_string(ms) + " ms");
    double left = ms;
    while (!_problem) {
      const std::optional<double> due = _time.next_due_in_ms();
      if (!due || *due > left) break;
      step_time(*due);
      left -= *due;
    }
    if (!_problem) step_time(std::max(0.0, left));
  }

  void step_time(double ms) {
    const Before before = snapshot();
    _time.advance(ms);
    check_all(before, Cause::timer);
  }

  void clock_jump(double seconds) {
    note("clock jumps " + std::to_string(seconds) + " s");
    const Before before = snapshot();
    _clock.jump(seconds);
    check_quiet(before, "a clock jump");
    check_all(before, Cause::jump);
  }

  // A well-aimed swing through the keys (aim, then three timed presses of Space), so that
  // rounds are finished among the mashing.
  void aimed_swing() {
    if (_flow->phase() != Phase::idle || !_flow->input_ready()) {
      fire_next_timer();
      return;
    }
    if (_flow->mode() == Mode::round && _flow->state().club == nullptr) return;
    note("aimed swing");
    const SwingPlan plan = _aimed(*_flow);
    const KeyDef& right = key_def(KEY_RIGHT);
    const KeyDef& left = key_def(KEY_LEFT);
    for (int i = 0; i < std::abs(plan.aim_steps) && !_problem; ++i) {
      press(plan.aim_steps > 0 ? right : left);
    }
    const KeyDef& space = key_def(KEY_SPACE);
    press(space);
    if (!_problem) advance(plan.charge_ms);
    if (!_problem) press(space);
    if (!_problem) advance(plan.timing_ms);
    if (!_problem) press(space);
  }

  void press(const KeyDef& key) {
    // A key still held would make this press a repeat: let it go first.
    if (_held.contains(held_id(key.code, 0))) key_up(key.code, 0);
    if (!_problem) key_down(key, false);
    if (!_problem) key_up(key.code, 0);
  }

  // ---- checks ----
  Before snapshot() {
    _audio.heard.clear();
    _speech.said.clear();
    const GameState& s = _flow->state();
    return {_flow->phase(), _flow->mode(), _flow->input_ready(), _view.labels, s.aim_offset,
            _flow->practice_aim(), s.distance_remaining, s.total_strokes, _flow->wants_characters()};
  }

  // Nothing heard, nothing said, nothing changed.
  void check_quiet(const Before& before, const std::string& what) {
    if (!_audio.heard.empty()) fail(what + " played a sound");
    if (!_speech.said.empty()) fail(what + " spoke: " + _speech.said.front().text);
    if (_flow->phase() != before.phase) fail(what + " changed the phase");
    if (_view.labels != before.labels) fail(what + " changed a label");
  }

  void after_key(const Before& before, int code, bool repeat) {
    if (!before.input_ready) {
      check_quiet(before, "a key before the input gate opened");
      if (_flow->keys_held() != 0) fail("a key before the input gate was recorded as held");
    } else if (repeat) {
      check_quiet(before, "an auto-repeated key-down");
      if (_flow->state().aim_offset != before.aim || _flow->state().total_strokes != before.strokes)
        fail("an auto-repeated key-down changed the round");
    } else if (code == KEY_F1) {
      if (_flow->phase() != before.phase) fail("F1 changed the phase");
      if (_speech.said.size() != 1 || _speech.said[0].text != CONTROLS_TEXT)
        fail("F1 did not speak the controls alone");
    } else if (code == KEY_PAGEUP || (code == KEY_P && !before.typing)) {
      if (_flow->phase() != before.phase) fail("a key of the message history changed the phase");
      if (!_audio.heard.empty()) fail("a key of the message history played a sound");
      if (_speech.said.size() != 1) fail("a key of the message history did not say one message");
      // A review repeats an old message; it is not a new event of play to be checked as one.
      _speech.said.clear();
    } else if (before.phase == Phase::roundComplete && is_lone_modifier(code)) {
      if (_flow->phase() != before.phase) fail("a lone modifier ended the round summary");
    } else if (before.phase == Phase::roundComplete && _flow->phase() != Phase::menu) {
      fail("a key in roundComplete did not return to the menu");
    }
    if (!_problem && _view.close_requests > 0) {
      _view.close_requests = 0;
      if (_flow->phase() != Phase::menu) fail("the window was asked to close outside the menu");
      check_all(before, Cause::close);
      if (!_problem) close_and_restart();
      return;
    }
    check_all(before, Cause::key);
  }

  void check_all(const Before& before, Cause cause) {
    if (_problem) return;
    observe_lessons();
    check_transition(before, cause);
    check_timers();
    check_sounds_and_words();
    check_state();
    check_labels();
    check_held_keys();
  }

  void check_transition(const Before& before, Cause cause) {
    const Phase from = before.phase;
    const Phase to = _flow->phase();
    ++_visits[to];
    if (to == Phase::courseselect && from != to) _list_opened_from = from;
    if (from == to) {
      if (cause == Cause::key && from == Phase::idle && before.mode != _flow->mode())
        fail("the mode changed without leaving idle");
      return;
    }
    _seen.insert({from, to});
    const auto& allowed = cause == Cause::key ? KEY_TRANSITIONS : TIMER_TRANSITIONS;
    if (cause == Cause::jump || cause == Cause::close || !allowed.contains({from, to})) {
      fail(std::string("transition ") + std::string(phase_id(from)) + " -> " +
           std::string(phase_id(to)) + " by " +
           (cause == Cause::key ? "a key" : cause == Cause::timer ? "a timer" : "a clock jump"));
      return;
    }
    if (to == Phase::roundComplete) ++_rounds_finished;
    const Mode mode = _flow->mode();
    const bool round_only = to == Phase::courseselect || to == Phase::soundschool ||
                            to == Phase::menu || to == Phase::holeComplete ||
                            to == Phase::roundComplete || to == Phase::calibration;
    if (round_only && mode != Mode::round) fail("mode practice in " + std::string(phase_id(to)));
  }

  void check_timers() {
    const Phase p = _flow->phase();
    if (_flow->charge_pending() != (p == Phase::charging))
      fail("power tone pending=" + std::to_string(_flow->charge_pending()) + " in " +
           std::string(phase_id(p)));
    if (_flow->timing_pending() != (p == Phase::timing))
      fail("timing tick pending=" + std::to_string(_flow->timing_pending()) + " in " +
           std::string(phase_id(p)));
    const bool beacon_due = p == Phase::idle && _flow->mode() == Mode::round;
    if (_flow->beacon_pending() != beacon_due)
      fail("beacon pending=" + std::to_string(_flow->beacon_pending()) + " in " +
           std::string(phase_id(p)));
    // The flow knows of exactly the timers that are pending: none lost, none forgotten.
    if (PlayFlowPeer::pending_timers(*_flow) != _time.pending())
      fail("the flow counts " + std::to_string(PlayFlowPeer::pending_timers(*_flow)) +
           " pending timers, the scheduler " + std::to_string(_time.pending()));
    if (_flow->calibration_pending() != (p == Phase::calibration))
      fail("calibration click pending=" + std::to_string(_flow->calibration_pending()) + " in " +
           std::string(phase_id(p)));
    // A phase that only a timer can end always has one coming.
    if ((p == Phase::resolving || p == Phase::holeComplete) && _time.pending() == 0)
      fail(std::string(phase_id(p)) + " with no timer pending: the game is stuck");
  }

  // Sound school lessons: their sound comes 1200 ms after the lesson is spoken, whatever the
  // phase is by then.
  void observe_lessons() {
    for (const Said& s : _speech.said) {
      for (const SoundLesson& lesson : SOUND_LESSONS) {
        if (s.text.ends_with(lesson.description)) {
          _lesson_sounds.push_back({std::string(lesson.sound), lesson.rate, _time.now() + 1.2});
        }
      }
    }
  }
  bool lesson_sound(const Heard& h) {
    for (auto it = _lesson_sounds.begin(); it != _lesson_sounds.end(); ++it) {
      if (it->name == h.name && it->rate == h.rate && std::abs(it->at - h.at) < 1e-6) {
        _lesson_sounds.erase(it);
        return true;
      }
    }
    return false;
  }

  void check_sounds_and_words() {
    std::size_t beacons = 0;
    for (const Heard& h : _audio.heard) {
      const std::string where = " in " + std::string(phase_id(h.phase));
      if (h.kind == "tone") {
        const ToneParams& t = h.tone;
        if (t.freq_end) {
          ++beacons;
          if (h.phase != Phase::idle || h.mode != Mode::round) fail("a beacon pulse" + where);
        } else if (t.wave == "square") {
          // The timing tick, or the calibration's click (the same sound, always centred).
          if (h.phase == Phase::calibration) {
            if (t.pan != 0.0) fail("a calibration click off the centre");
          } else if (h.phase != Phase::timing) {
            fail("a timing tick" + where);
          }
        } else if (t.wave == "triangle") {
          if (h.phase != Phase::idle) fail("an aim tone" + where);
        } else if (h.phase != Phase::charging) {
          fail("a power tone" + where);
        }
        continue;
      }
      if (lesson_sound(h)) continue;
      if (h.name.starts_with("swing_") || h.name == "ball_flight" || h.name == "ball_bounce" ||
          h.name == "water_splash") {
        if (h.phase != Phase::resolving) fail("shot sound " + h.name + where);
      } else if (h.name == "applause") {
        if (h.phase != Phase::holeComplete) fail("applause" + where);
      } else {
        fail("unexpected sound " + h.name);
      }
    }
    // One due instant is one pulse of one chain.
    if (beacons > 1) fail(std::to_string(beacons) + " beacon pulses at one instant");
    for (const Said& s : _speech.said) {
      const std::string where = " in " + std::string(phase_id(s.phase));
      if (s.text.empty()) fail("empty speech");
      if (s.text.starts_with("Golpe con ") && s.phase != Phase::resolving)
        fail("a shot announcement" + where);
      if (s.text.starts_with("Hoyo ") && s.text.find(" completado en ") != std::string::npos &&
          s.phase != Phase::holeComplete)
        fail("a hole result" + where);
      if (s.text.starts_with("Ronda terminada en ") && s.phase != Phase::roundComplete)
        fail("a round summary" + where);
    }
  }

  void check_state() {
    const GameState& s = _flow->state();
    const auto aim_ok = [](int aim) { return aim >= -45 && aim <= 45 && aim % 5 == 0; };
    if (!aim_ok(s.aim_offset)) fail("round aim " + std::to_string(s.aim_offset));
    if (!aim_ok(_flow->practice_aim())) fail("practice aim " + std::to_string(_flow->practice_aim()));
    if (!(std::isfinite(s.distance_remaining) && s.distance_remaining >= 0.0))
      fail("distance " + std::to_string(s.distance_remaining));
    if (!resting_lie(s.lie)) fail("lie " + std::string(lie_name(s.lie)) + " between shots");
    if (s.hole_index < 0 || s.hole_index >= static_cast<int>(s.holes.size()))
      fail("hole index " + std::to_string(s.hole_index));
    if (s.strokes_this_hole < 0 || s.total_strokes < s.strokes_this_hole)
      fail("strokes " + std::to_string(s.strokes_this_hole) + " of " + std::to_string(s.total_strokes));
    const Phase p = _flow->phase();
    if ((p == Phase::timing || p == Phase::resolving) &&
        !(_flow->charge_power() >= 0.05 && _flow->charge_power() <= 1.0))
      fail("charge power " + std::to_string(_flow->charge_power()));
  }

  void expect_label(const char* key, const std::string& value) {
    if (_view.labels.at(key) != value)
      fail(std::string("label ") + key + " shows '" + _view.labels.at(key) + "', not '" + value + "'");
  }

  void check_labels() {
    if (!_view.bad_keys.empty()) fail("a label that does not exist: " + _view.bad_keys.front());
    const Phase p = _flow->phase();
    // Course selection keeps the labels of the screen it opened from (the menu, or a game
    // with friends' set-up); a shot in the air shows the lie it left from.
    if (p == Phase::courseselect) {
      expect_label("phase", std::string(phase_name(_list_opened_from)));
      return;
    }
    expect_label("phase", std::string(phase_name(p)));
    if (p == Phase::resolving) return;
    const std::string dash(EMPTY_VALUE);
    if (_flow->mode() == Mode::practice) {
      expect_label("hole", "Modo práctica");
      expect_label("distance", dash);
      expect_label("club", std::string(_flow->practice_club().name));
      expect_label("aim", aim_description(_flow->practice_aim()));
      expect_label("lie", "Campo de práctica");
      return;
    }
    const GameState& s = _flow->state();
    expect_label("hole", std::to_string(s.hole().number) + " de " + std::to_string(s.holes.size()));
    expect_label("par", std::to_string(s.hole().par));
    expect_label("strokes", std::to_string(s.strokes_this_hole));
    expect_label("total", std::to_string(s.total_strokes));
    expect_label("distance", std::to_string(round_half_even(s.distance_remaining)) + " m");
    expect_label("club", s.club != nullptr ? std::string(s.club->name) : dash);
    expect_label("aim", aim_description(s.aim_offset));
    expect_label("wind", wind_description(s.wind));
    expect_label("lie", std::string(lie_name(s.lie)));
  }

  void check_held_keys() {
    if (_flow->keys_held() != _held.size())
      fail("the flow holds " + std::to_string(_flow->keys_held()) + " keys, " +
           std::to_string(_held.size()) + " are down");
  }

  // ---- failure report ----
  void note(std::string event) {
    _recent.push_back(std::to_string(_step) + ": " + event + " [" +
                      std::string(phase_id(_flow->phase())) + "]");
    if (_recent.size() > EVENTS_SHOWN_ON_FAILURE) _recent.pop_front();
  }

  void fail(const std::string& what) {
    if (_problem) return;
    std::ostringstream out;
    out << "seed " << _seed << ", step " << _step << ": " << what << "\nlast events:";
    for (const std::string& e : _recent) out << "\n  " << e;
    out << "\nreplay: BRIVELO_MASHING_SEED=" << _seed
        << " BRIVELO_MASHING_EVENTS=" << _step + 1 << " play_flow_test --gtest_filter='KeyMashing.*'";
    _problem = out.str();
  }

  struct LessonSound {
    std::string name;
    double rate;
    double at;
  };

  std::uint64_t _seed;
  std::mt19937_64 _rng;
  StdUniformSource _draws;
  TempDir _dir;
  SimTime _time;
  JumpingClock _clock{_time};
  PhaseAudio _audio{_time};
  PhaseSpeech _speech;
  FakeView _view;
  std::unique_ptr<PlayFlow> _flow;
  Strategy _aimed = aimed_strategy();
  std::unordered_set<std::uint64_t> _held;
  std::vector<LessonSound> _lesson_sounds;
  std::size_t _step = 0;
  std::deque<std::string> _recent;
  std::optional<std::string> _problem;
  std::map<Phase, std::size_t> _visits;
  Phase _list_opened_from = Phase::menu;  // the phase the course list was opened from
  std::set<std::pair<Phase, Phase>> _seen;
  std::size_t _rounds_finished = 0;
  std::size_t _closes = 0;
};

TEST(KeyMashing, RandomEventsKeepEveryRuleOfPlay) {
  const std::size_t total = env_count("BRIVELO_MASHING_EVENTS", DEFAULT_EVENTS);
  std::vector<std::uint64_t> seeds(std::begin(DEFAULT_SEEDS), std::end(DEFAULT_SEEDS));
  if (std::getenv("BRIVELO_MASHING_SEED") != nullptr) seeds = {env_count("BRIVELO_MASHING_SEED", 1)};
  const std::size_t per_seed = std::max<std::size_t>(1, total / seeds.size());

  std::map<Phase, std::size_t> visits;
  std::set<std::pair<Phase, Phase>> seen;
  std::size_t rounds = 0;
  std::size_t closes = 0;
  for (std::uint64_t seed : seeds) {
    Masher masher(seed);
    const std::optional<std::string> problem = masher.run(per_seed);
    ASSERT_FALSE(problem) << *problem;
    for (const auto& [phase, n] : masher.visits()) visits[phase] += n;
    seen.insert(masher.transitions_seen().begin(), masher.transitions_seen().end());
    rounds += masher.rounds_finished();
    closes += masher.closes();
  }
  RecordProperty("events", static_cast<int>(per_seed * seeds.size()));
  RecordProperty("rounds_finished", static_cast<int>(rounds));
  std::cout << "[ mashing ] " << per_seed * seeds.size() << " events, " << rounds
            << " rounds finished, " << closes << " closes\n";
  // The masher must reach every phase and every transition, or it tests less than it claims.
  if (per_seed * seeds.size() >= DEFAULT_EVENTS) {
    for (const PhaseName& p : PHASE_NAMES) EXPECT_GT(visits[p.phase], 0u) << p.id;
    for (const auto& t : KEY_TRANSITIONS) {
      EXPECT_TRUE(seen.contains(t)) << "never " << phase_id(t.first) << " -> " << phase_id(t.second);
    }
    for (const auto& t : TIMER_TRANSITIONS) {
      EXPECT_TRUE(seen.contains(t)) << "never " << phase_id(t.first) << " -> " << phase_id(t.second);
    }
    EXPECT_GT(closes, 0u);
  }
}

}  // namespace
}  // namespace brivelo::testing

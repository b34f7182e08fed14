// What the game's mix does, apart from any mixer or device: the loops' fixed channels and levels,
// which loops run, their mute, the level steps of the loops and of the whole mix, and which tones
// can be played. Both editions follow it: the desktop's AudioEngine applies it to SDL_mixer's
// channels, the browser's audio output to the page's audio context, so that both play the same
// loops at the same levels after the same calls.
//
// Pure and single-threaded: each edition calls it on its own UI thread (the desktop) or main
// thread (the browser).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ports/audio_out.h"

namespace brivelo {

// The loops' fixed mixer channels (channels are not reserved: one-shots may use the others).
inline constexpr int WIND_CHANNEL = 0;
inline constexpr int BIRDS_CHANNEL = 1;
inline constexpr int MENU_MUSIC_CHANNEL = 2;
inline constexpr int RAIN_CHANNEL = 3;
// Every loop's channel, in channel order.
inline constexpr int LOOP_CHANNELS[] = {WIND_CHANNEL, BIRDS_CHANNEL, MENU_MUSIC_CHANNEL, RAIN_CHANNEL};

// Loop levels, linear 0..1: the ambience sits well under the sounds of play, and the wind starts
// a round near a light breeze's level until the first hole sets it.
inline constexpr double WIND_START_LEVEL = 0.18;
inline constexpr double BIRDS_LEVEL = 0.22;
inline constexpr double MENU_MUSIC_LEVEL = 0.25;
inline constexpr double RAIN_LEVEL = 0.2;

// Steps of a loop's level on each side (SDL_mixer's panning volume, 0..255) and of the whole
// mix's level (SDL_mixer's master volume, 0..128): the browser applies the same steps.
inline constexpr int LOOP_LEVEL_STEPS = 255;
inline constexpr int MASTER_LEVEL_STEPS = 128;
// A level 0..1 (clamped) as a loop's panning volume, 0..255, rounded to the nearest step.
std::uint8_t loop_volume_steps(double level);
// The same level as the linear gain that volume gives, 0..1.
double loop_gain(double level);
// The mix's level: 0..1 clamped; a level that is not a number is the full level.
double master_level(double requested);
// A mix level 0..1 (clamped) as the master volume, 0..128, rounded to the nearest step.
int master_volume_steps(double level);
// The same level as the linear gain that volume gives, 0..1.
double master_gain(double level);

// A tone can be synthesised: some length, and a finite pitch (start and end of a sweep).
bool playable_tone(const ToneParams& tone);
// A recorded sound can be played at this rate (a positive number).
bool playable_rate(double rate);

// One loop to start from its first frame, on its channel, at the level to apply now (0 while
// muted: it runs silently until unmuting starts it again at its own level).
struct LoopStart {
  std::string_view name;  // a sound of the bank: "wind_ambience", "birds_ambience", ...
  int channel;
  double level;  // 0..1

  bool operator==(const LoopStart&) const = default;
};

// What a call changes in the mix: channels to stop first, then loops to start (together, in one
// buffer), then a running loop's new level. A channel stopped or set that plays nothing is left
// alone.
struct LoopChange {
  std::vector<int> stop{};
  std::vector<LoopStart> start{};
  struct Level {
    int channel;
    double level;  // 0..1
    bool operator==(const Level&) const = default;
  };
  std::optional<Level> level{};

  bool operator==(const LoopChange&) const = default;
};

// Which loops run and at what level, and their mute. The ambience (wind, birds, and rain when
// it rains) runs from start_ambience to stop_ambience, the menu music from start_menu_music to
// stop_menu_music; the mute silences those loops only (one-shots and tones are never muted).
class LoopMixer {
 public:
  // Wind at its start level, birds, and rain when `rain`.
  LoopChange start_ambience(bool rain);
  LoopChange stop_ambience();
  // The wind follows the hole's wind (wind_level, signal.h); while muted only remembered, and
  // applied when unmuted.
  LoopChange set_wind_level(double speed_kmh);
  LoopChange start_menu_music();
  LoopChange stop_menu_music();
  // Muting stops every loop's channel and keeps the bookkeeping; unmuting starts the ambience
  // again (whether or not it ran), the wind at the last hole's level, and the menu music when it
  // runs.
  LoopChange toggle_mute();

  // Every loop that should run now, at its level (for an output device opened again).
  std::vector<LoopStart> running() const;
  // The loop `name` if it should run now (its sound has just arrived), at its level.
  std::optional<LoopStart> wanted(std::string_view name) const;

  bool muted() const { return _muted; }
  bool menu_music() const { return _menu_music; }
  // The ambience's loops started since it last stopped (rain stays once started).
  bool ambience() const { return _wind_and_birds; }
  bool rain_started() const { return _rain_started; }
  // The rain of the last start of the ambience.
  bool rain() const { return _rain; }
  double last_wind_speed() const { return _last_wind_speed; }

 private:
  std::vector<LoopStart> _ambience_loops(bool rain, double wind);
  double _applied(double level) const { return _muted ? 0.0 : level; }

  bool _muted = false;
  bool _menu_music = false;
  bool _wind_and_birds = false;
  bool _rain_started = false;
  bool _rain = false;
  double _wind_level = WIND_START_LEVEL;  // the wind loop's level while it runs
  double _last_wind_speed = 0.0;
};

// An audio output whose loops follow the policy: each loop call becomes the LoopChange that
// apply_loops carries out on the output's own channels.
class PolicyAudioOut : public AudioOut {
 public:
  void start_ambience(bool rain) override { apply_loops(_loops.start_ambience(rain)); }
  void stop_ambience() override { apply_loops(_loops.stop_ambience()); }
  void set_wind_level(double speed_kmh) override { apply_loops(_loops.set_wind_level(speed_kmh)); }
  void start_menu_music() override { apply_loops(_loops.start_menu_music()); }
  void stop_menu_music() override { apply_loops(_loops.stop_menu_music()); }
  bool menu_music_playing() const override { return _loops.menu_music(); }
  bool toggle_mute() override {
    apply_loops(_loops.toggle_mute());
    return _loops.muted();
  }
  bool muted() const override { return _loops.muted(); }

 protected:
  virtual void apply_loops(const LoopChange& change) = 0;
  LoopMixer _loops;
};

}  // namespace brivelo

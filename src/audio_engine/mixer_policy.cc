/*
 * Turns calls about ambience, wind, menu music and mute into LoopChange values, and maps levels to
 * volume steps. The LoopMixer methods update the flags and wind values they share and return what
 * has to change, without touching a device themselves. Start levels are 0 while muted, so _muted
 * must be up to date before a list of loops is built.
 */
#include "audio_engine/mixer_policy.h"

#include <algorithm>
#include <cmath>

#include "audio_engine/signal.h"

namespace brivelo {

std::uint8_t loop_volume_steps(double level) {
  // lround takes halves away from zero, so 0.5 gives 127.5 and then 128; the clamp keeps the
  // result within what uint8_t holds.
  return static_cast<std::uint8_t>(std::lround(std::clamp(level, 0.0, 1.0) * LOOP_LEVEL_STEPS));
}

double loop_gain(double level) { return loop_volume_steps(level) / double{LOOP_LEVEL_STEPS}; }

double master_level(double requested) {
  // The NaN test comes first because clamp would hand a NaN straight back.
  return std::isnan(requested) ? 1.0 : std::clamp(requested, 0.0, 1.0);
}

int master_volume_steps(double level) {
  return static_cast<int>(std::lround(std::clamp(level, 0.0, 1.0) * MASTER_LEVEL_STEPS));
}

double master_gain(double level) { return master_volume_steps(level) / double{MASTER_LEVEL_STEPS}; }

bool playable_tone(const ToneParams& tone) {
  // Negated rather than written as duration <= 0, so that a NaN duration is refused too.
  if (!(tone.duration > 0.0)) return false;  // no length: nothing to play
  return std::isfinite(tone.freq) && (!tone.freq_end || std::isfinite(*tone.freq_end));
}

bool playable_rate(double rate) { return rate > 0.0; }

std::vector<LoopStart> LoopMixer::_ambience_loops(bool rain, double wind) {
  _rain = rain;
  _wind_level = wind;
  _wind_and_birds = true;
  std::vector<LoopStart> loops = {{"wind_ambience", WIND_CHANNEL, _applied(wind)},
                                  {"birds_ambience", BIRDS_CHANNEL, _applied(BIRDS_LEVEL)}};
  if (rain) {
    // Not cleared by a dry start, so stop_ambience still stops a rain loop that an earlier start
    // began.
    _rain_started = true;
    loops.push_back({"rain_ambience", RAIN_CHANNEL, _applied(RAIN_LEVEL)});
  }
  return loops;
}

LoopChange LoopMixer::start_ambience(bool rain) {
  return {.start = _ambience_loops(rain, WIND_START_LEVEL)};
}

LoopChange LoopMixer::stop_ambience() {
  LoopChange change;
  if (_wind_and_birds) change.stop = {WIND_CHANNEL, BIRDS_CHANNEL};
  if (_rain_started) change.stop.push_back(RAIN_CHANNEL);
  _wind_and_birds = false;
  _rain_started = false;
  _rain = false;
  return change;
}

LoopChange LoopMixer::set_wind_level(double speed_kmh) {
  // Stored before the early return, since toggle_mute works out the wind's level from this speed.
  _last_wind_speed = speed_kmh;
  if (!_wind_and_birds || _muted) return {};  // unmuting applies it from the last speed
  _wind_level = wind_level(speed_kmh);
  return {.level = LoopChange::Level{WIND_CHANNEL, _wind_level}};
}

LoopChange LoopMixer::start_menu_music() {
  _menu_music = true;
  return {.start = {{"menu_music", MENU_MUSIC_CHANNEL, _applied(MENU_MUSIC_LEVEL)}}};
}

LoopChange LoopMixer::stop_menu_music() {
  LoopChange change;
  if (_menu_music) change.stop = {MENU_MUSIC_CHANNEL};
  _menu_music = false;
  return change;
}

LoopChange LoopMixer::toggle_mute() {
  // Flipped first: _ambience_loops reads the new value through _applied, so unmuting gets the real
  // levels instead of 0.
  _muted = !_muted;
  if (_muted) return {.stop = {std::begin(LOOP_CHANNELS), std::end(LOOP_CHANNELS)}};
  LoopChange change{.start = _ambience_loops(_rain, wind_level(_last_wind_speed))};
  if (_menu_music) change.start.push_back({"menu_music", MENU_MUSIC_CHANNEL, MENU_MUSIC_LEVEL});
  return change;
}

std::vector<LoopStart> LoopMixer::running() const {
  std::vector<LoopStart> loops;
  if (_wind_and_birds) {
    loops.push_back({"wind_ambience", WIND_CHANNEL, _applied(_wind_level)});
    loops.push_back({"birds_ambience", BIRDS_CHANNEL, _applied(BIRDS_LEVEL)});
  }
  if (_rain_started) loops.push_back({"rain_ambience", RAIN_CHANNEL, _applied(RAIN_LEVEL)});
  if (_menu_music) loops.push_back({"menu_music", MENU_MUSIC_CHANNEL, _applied(MENU_MUSIC_LEVEL)});
  return loops;
}

std::optional<LoopStart> LoopMixer::wanted(std::string_view name) const {
  for (const LoopStart& loop : running()) {
    if (loop.name == name) return loop;
  }
  return std::nullopt;
}

}  // namespace brivelo

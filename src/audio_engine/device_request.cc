/*
 * Picks the buffer and pulse settings for a driver, then lends those settings to the process
 * environment while an Asking lives. reserve() has to come first, because Asking skips every name
 * not marked as owned.
 */
#include "audio_engine/device_request.h"

#include <cstdlib>

namespace brivelo {

DeviceRequest device_request(std::string_view driver) {
  if (driver != "pulseaudio") return {DEVICE_BUFFER_FRAMES, {}};
  return {PULSE_BUFFER_FRAMES,
          {{"PULSE_LATENCY_MSEC", PULSE_LATENCY_MSEC},
           {"PULSE_PROP_pulse.min.req", PIPEWIRE_PULSE_REQUEST},
           {"PULSE_PROP_pulse.default.req", PIPEWIRE_PULSE_REQUEST}}};
}

void PulseEnvironment::reserve() {
  for (std::size_t i = 0; i < NAMES.size(); ++i) {
    // A variable present but empty counts as the player's too. On a second call, names reserved
    // earlier are skipped here and stay owned.
    if (std::getenv(NAMES[i]) != nullptr) continue;  // the player's own
    if (setenv(NAMES[i], "", 0) == 0) _owned[i] = true;
  }
}

bool PulseEnvironment::owns(std::string_view name) const {
  for (std::size_t i = 0; i < NAMES.size(); ++i) {
    if (name == NAMES[i]) return _owned[i].load();
  }
  return false;
}

PulseEnvironment::Asking::Asking(const PulseEnvironment& environment,
                                 const std::vector<PulseSetting>& settings) {
  for (const PulseSetting& setting : settings) {
    if (!environment.owns(setting.name)) continue;
    setenv(setting.name, setting.value, 1);
    // Only names set here are recorded, so the destructor never empties a player's value.
    _set.push_back(setting.name);
  }
}

PulseEnvironment::Asking::~Asking() {
  for (const char* name : _set) setenv(name, "", 1);
}

PulseEnvironment& pulse_environment() {
  static PulseEnvironment environment;
  return environment;
}

}  // namespace brivelo

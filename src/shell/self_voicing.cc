/*
 * Turns the values of three environment variables into a choice of who speaks, and can write the
 * part about the accessibility bus back. The deciding functions work only on the strings passed
 * in, so main can run decide_voice twice on the same values: first with no reader, to learn
 * whether to watch for one, then with the watch's answer. The two functions at the end change the
 * environment.
 */
#include "shell/self_voicing.h"

#include <cstdlib>
#include <cstring>

namespace brivelo {

bool should_hide_from_accessibility_bus(const char* no_at_bridge, const char* accessible) {
  if (no_at_bridge != nullptr) return false;
  // The null test comes first because strcmp needs a real string.
  return accessible == nullptr || std::strcmp(accessible, "1") != 0;
}

bool own_voice_forced(const char* voice) {
  return voice != nullptr && std::strcmp(voice, OWN_VOICE_VALUE) == 0;
}

VoiceDecision decide_voice(const char* no_at_bridge, const char* accessible, const char* voice,
                           bool screen_reader_running) {
  const bool helper = accessible != nullptr && std::strcmp(accessible, "1") == 0;
  // Only "1" refuses the bridge, while any set value prevents hiding: "0" without a reader gives a
  // window on the bus, own voice, still following.
  const bool bridge_refused = no_at_bridge != nullptr && std::strcmp(no_at_bridge, "1") == 0;
  const bool follow = !own_voice_forced(voice) && !helper && !bridge_refused;
  if (follow && screen_reader_running) {
    return {.hide_from_bus = false, .through_screen_reader = true, .follow_screen_reader = true};
  }
  return {.hide_from_bus = should_hide_from_accessibility_bus(no_at_bridge, accessible),
          .through_screen_reader = false,
          .follow_screen_reader = follow};
}

// Overwriting is essential, as setenv would otherwise keep the empty value. That value would also
// make should_hide_from_accessibility_bus return false, so the decision must predate it.
void apply_voice_decision(const VoiceDecision& decision) {
  // Hidden only when the player left the variable unset: what is there is the game's own empty
  // value (shell/startup_environment.h), replaced in place.
  if (decision.hide_from_bus) setenv(NO_AT_BRIDGE_VARIABLE, "1", /*overwrite=*/1);
}

void hide_from_accessibility_bus_unless_asked() {
  if (should_hide_from_accessibility_bus(std::getenv(NO_AT_BRIDGE_VARIABLE),
                                         std::getenv(ACCESSIBLE_VARIABLE))) {
    // The check passes only while the variable is unset, so this still writes without overwriting.
    setenv(NO_AT_BRIDGE_VARIABLE, "1", /*overwrite=*/0);
  }
}

}  // namespace brivelo

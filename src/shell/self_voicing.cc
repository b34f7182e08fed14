/*
 * Decides from two environment values whether to turn the bridge off, apart from the calls that
 * read and set them.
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

void hide_from_accessibility_bus_unless_asked() {
  if (should_hide_from_accessibility_bus(std::getenv(NO_AT_BRIDGE_VARIABLE),
                                         std::getenv(ACCESSIBLE_VARIABLE))) {
    setenv(NO_AT_BRIDGE_VARIABLE, "1", /*overwrite=*/0);
  }
}

}  // namespace brivelo

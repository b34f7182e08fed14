#include "shell/startup_environment.h"

#include <cstdlib>
#include <string>

#include "shell/self_voicing.h"

namespace brivelo {

namespace {

void make_present(const char* name) {
  if (std::getenv(name) == nullptr) setenv(name, "", /*overwrite=*/0);
}

// setenv appends a name that is not present: after this, nothing follows it.
void move_to_end(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return;
  const std::string kept(value);
  unsetenv(name);
  setenv(name, kept.c_str(), /*overwrite=*/1);
}

}  // namespace

void reserve_startup_environment(bool may_hide_from_bus) {
  make_present(FILENAME_ENCODING_VARIABLE);
  if (may_hide_from_bus) make_present(NO_AT_BRIDGE_VARIABLE);
  move_to_end(STARTUP_ID_VARIABLE);  // last: a name added after it would follow it
}

}  // namespace brivelo

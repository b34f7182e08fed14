// The lone modifiers. Any thread (see keys.h).
#include "play/keys.h"

namespace brivelo {

bool is_lone_modifier(int key_code) {
  switch (key_code) {
    case KEY_SHIFT:
    case KEY_CONTROL:
    case KEY_ALT:
    case KEY_WINDOWS_LEFT:
    case KEY_WINDOWS_RIGHT:
    case KEY_CAPITAL:
    case KEY_NUMLOCK:
    case KEY_SCROLL:
      return true;
    default:
      return false;
  }
}

}  // namespace brivelo

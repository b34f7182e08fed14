// Keeping the screen reader from reading over the game. The game speaks every message itself;
// with the toolkit's accessibility bridge on, a running screen reader would also read the
// window's title and labels, echo each key before the game can answer, and take the keypad
// keys for its own commands. So, before the toolkit starts, the game turns that bridge off
// unless the player has said otherwise. Called once, by main, before any other thread exists.
#ifndef BRIVELO_SHELL_SELF_VOICING_H_
#define BRIVELO_SHELL_SELF_VOICING_H_

namespace brivelo {

// The variable GTK reads when it starts: set to "1", the window stays off the accessibility bus.
inline constexpr const char* NO_AT_BRIDGE_VARIABLE = "NO_AT_BRIDGE";
// Set to exactly "1" by a sighted helper who wants the screen reader to read the labels.
inline constexpr const char* ACCESSIBLE_VARIABLE = "BRIVELO_ACCESSIBLE";

// Whether the game must set NO_AT_BRIDGE=1, given the two variables' values (nullptr when
// unset). False when the player set NO_AT_BRIDGE to anything (their choice stands, even
// empty) or set BRIVELO_ACCESSIBLE to "1"; true otherwise. Pure: reads nothing else.
bool should_hide_from_accessibility_bus(const char* no_at_bridge, const char* accessible);

// Applies that decision to this process's environment; the toolkit must not have started.
// Never fails: a setenv that cannot allocate leaves the bridge on, which only costs quiet.
void hide_from_accessibility_bus_unless_asked();

}  // namespace brivelo

#endif  // BRIVELO_SHELL_SELF_VOICING_H_

// Who speaks the game, decided before the toolkit starts. Next to a running Orca the game speaks
// through it (shell/accessible_voice.h): the window must then be on the accessibility bus, and
// it keeps the window's own names and roles from being read. Otherwise the game speaks itself,
// and the toolkit's accessibility bridge is turned off unless the player has said otherwise:
// with it on, a screen reader would read the window's title and labels, echo each key before
// the game can answer, and take the keypad keys for its own commands. Called by main before the
// toolkit starts.
#ifndef BRIVELO_SHELL_SELF_VOICING_H_
#define BRIVELO_SHELL_SELF_VOICING_H_

namespace brivelo {

// The variable GTK reads when it starts: set to "1", the window stays off the accessibility bus.
inline constexpr const char* NO_AT_BRIDGE_VARIABLE = "NO_AT_BRIDGE";
// Set to exactly "1" by a sighted helper who wants the screen reader to read the labels.
inline constexpr const char* ACCESSIBLE_VARIABLE = "BRIVELO_ACCESSIBLE";

// Set to exactly "propia" by a player who wants the game's own voice even next to a screen reader.
inline constexpr const char* VOICE_VARIABLE = "BRIVELO_VOICE";
inline constexpr const char* OWN_VOICE_VALUE = "propia";

// Whether voice (BRIVELO_VOICE's value, nullptr when unset) asks for the game's own voice.
bool own_voice_forced(const char* voice);

struct VoiceDecision {
  bool hide_from_bus = false;          // the game sets NO_AT_BRIDGE=1
  bool through_screen_reader = false;  // texts go to the screen reader, which runs now
  // The game follows the screen reader for the run: through it while it runs (a window kept
  // off the bus at start joins the bus when one starts later), its own voice otherwise.
  bool follow_screen_reader = false;
  bool operator==(const VoiceDecision&) const = default;
};

// From the three variables' values (nullptr when unset) and whether Orca answered at start.
// The screen reader is followed unless the game's own voice is forced, a sighted helper asked
// for the labels (BRIVELO_ACCESSIBLE=1) or the player set NO_AT_BRIDGE=1 (the window cannot
// reach it); through it at once when it runs. Hidden as should_hide_from_accessibility_bus
// says otherwise. Pure.
VoiceDecision decide_voice(const char* no_at_bridge, const char* accessible, const char* voice,
                           bool screen_reader_running);

// Whether the game must set NO_AT_BRIDGE=1, given the two variables' values (nullptr when
// unset). False when the player set NO_AT_BRIDGE to anything (their choice stands, even
// empty) or set BRIVELO_ACCESSIBLE to "1"; true otherwise. Pure: reads nothing else.
bool should_hide_from_accessibility_bus(const char* no_at_bridge, const char* accessible);

// Applies that decision to this process's environment; the toolkit must not have started.
// Never fails: a setenv that cannot allocate leaves the bridge on, which only costs quiet.
void hide_from_accessibility_bus_unless_asked();
// The same for a decision made by decide_voice from the values before
// reserve_startup_environment (shell/startup_environment.h) made the name present.
void apply_voice_decision(const VoiceDecision& decision);

}  // namespace brivelo

#endif  // BRIVELO_SHELL_SELF_VOICING_H_

// The names of the environment that the game and its toolkit add or take away once other threads
// run, made present in main before the first thread starts. glibc's setenv adds a name by
// reallocating the environment's array, which frees the array another thread's getenv may be
// walking (the sound device's opening, the screen reader's watch, the decoders: a crash at
// start), and unsetenv moves every entry after the name it takes away (a reader may miss one);
// replacing the value of a name that is present swaps one pointer. So each such name is made
// present here with an empty value, which everyone who reads it takes as unset, and the toolkit
// later only replaces values. The audio engine keeps its own names the same way
// (audio_engine/device_request.h). Main thread only, before any other thread exists.
#ifndef BRIVELO_SHELL_STARTUP_ENVIRONMENT_H_
#define BRIVELO_SHELL_STARTUP_ENVIRONMENT_H_

namespace brivelo {

// wxWidgets sets it in wxApp::Initialize when it is unset or empty, and GLib reads an empty value
// as unset.
inline constexpr const char* FILENAME_ENCODING_VARIABLE = "G_FILENAME_ENCODING";
// Set by a desktop launcher; GDK takes it away as it opens the display.
inline constexpr const char* STARTUP_ID_VARIABLE = "DESKTOP_STARTUP_ID";

// Makes the toolkit's names present: G_FILENAME_ENCODING (empty, when unset), and
// DESKTOP_STARTUP_ID (when a launcher set it) moved to the environment's end with its value,
// so that taking it away moves no other entry; NO_AT_BRIDGE (empty, when unset) when
// may_hide_from_bus, so that the voice's decision replaces its value (self_voicing.h). Never
// fails: a name that cannot be added is left as it was, as the toolkit would have had it.
void reserve_startup_environment(bool may_hide_from_bus);

}  // namespace brivelo

#endif  // BRIVELO_SHELL_STARTUP_ENVIRONMENT_H_

// Telling the player that the game cannot go on, by every channel that still works: standard
// error always, speech when a speech output exists, and a message box when a display exists.
// Called on the UI thread (or from main before the toolkit has started); blocks for a bounded
// time so that the spoken message can be heard before the process ends.
#pragma once

#include "shell/startup_failure.h"
#include "ports/speech_out.h"

namespace brivelo {

// The message box closes itself after this long, so that nobody has to be there to dismiss it
// (a blind player cannot see it; an unattended start must still end).
inline constexpr int FAILURE_BOX_SECONDS = 30;
// Time given to the spoken message before the process may end (speech output runs in another
// process; a short sentence takes about this long at usual speaking rates).
inline constexpr int FAILURE_SPEECH_GRACE_MS = 3500;

// Writes "brivelo: <failure_message>" to standard error; speaks failure_speech through speech
// when it is not null; when display_available, shows the message in a box that closes on
// Enter, Escape, its button or after FAILURE_BOX_SECONDS; then waits until
// FAILURE_SPEECH_GRACE_MS have passed since speaking. Never throws.
void report_failure(const StartupFailure& failure, SpeechOut* speech, bool display_available);

}  // namespace brivelo

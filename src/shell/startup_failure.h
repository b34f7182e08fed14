// Why the game could not start (or stopped unexpectedly), and the Spanish words that tell the
// player so. Pure text: no toolkit, no sound, no speech. Called on the UI thread.
#pragma once

#include <exception>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "speech/failover_output.h"

namespace brivelo {

enum class FailureStage {
  display,       // no window could be opened (no display)
  audio_device,  // the audio device could not be opened
  sound_file,    // a recorded sound is missing or cannot be decoded
  speech,        // neither speech-dispatcher nor espeak-ng could be set up
  other,         // anything else while starting (e.g. the executable's folder is unknown)
  runtime,       // an unexpected error after the game had started
};

struct StartupFailure {
  FailureStage stage = FailureStage::other;
  std::string detail;  // technical explanation, as the failing library gave it
  std::string file;    // sound_file only: the file name in the sound folder ("" when unknown)
};

// What the game's process exits with.
inline constexpr int EXIT_STARTUP_FAILED = 1;  // any failure before the window was shown
inline constexpr int EXIT_RUNTIME_FAILED = 2;  // an unexpected error stopped a running game

// One sentence for the player, without the technical detail; this is what is spoken,
// e.g. "No se pudo abrir el dispositivo de audio."
std::string failure_summary(const StartupFailure& failure);

// The full message with the detail, for standard error and the message box,
// e.g. "No se pudo abrir el dispositivo de audio: cannot start SDL audio: ...".
std::string failure_message(const StartupFailure& failure);

// What is spoken: the summary followed by "El juego se cierra.".
std::string failure_speech(const StartupFailure& failure);

// The sound file (as named in the sound table, e.g. "applause.mp3") that an audio-engine
// error message mentions, or "" when it names none.
std::string sound_file_named_in(std::string_view message);

// Sorts an exception thrown while the game starts into a failure: AudioDeviceError,
// SoundFileError and SpeechSetupError by their stage, anything else as `other`.
StartupFailure classify_startup_error(const std::exception_ptr& error);

// When the game has no voice at all (no speech service, and espeak-ng without a sound device),
// it goes on, and says so on standard error, e.g. "No hay salida de voz: no sound device: ...
// El juego sigue y hablará en cuanto vuelva una salida de voz." why: the synthesiser's reason.
std::string no_voice_message(std::string_view why);
// When a voice is heard again after that, e.g. "Vuelve la voz por espeak-ng."
std::string voice_back_message(SpeechRoute route);

// A listener for Speech's route changes that writes "brivelo: " and the messages above to err:
// one line each time the game loses every voice, one when a voice comes back. Switches between
// two working voices are not written. Called on Speech's worker thread; writes whole lines.
FailoverOutput::RouteListener voice_route_reporter(std::ostream& err);

}  // namespace brivelo

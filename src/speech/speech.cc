#include "speech/speech.h"

#include <csignal>
#include <utility>

#include "speech/dispatcher_output.h"

namespace brivelo {
namespace {

void ignore_sigpipe() {
  struct sigaction current {};
  if (sigaction(SIGPIPE, nullptr, &current) != 0) return;
  if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL) {
    std::signal(SIGPIPE, SIG_IGN);
  }
}

}  // namespace

const char* backend_name(SpeechBackendKind kind) {
  return kind == SpeechBackendKind::speech_dispatcher ? "speech-dispatcher" : "espeak-ng";
}

Speech::Speech() : Speech(EspeakListener{}) {}

Speech::Speech(EspeakListener espeak_listener) {
  ignore_sigpipe();
  std::string dispatcher_error;
  try {
    _out = std::make_unique<DispatcherOutput>();
    _kind = SpeechBackendKind::speech_dispatcher;
    return;
  } catch (const SpeechSetupError& e) {
    dispatcher_error = e.what();
  }
  try {
    _out = std::make_unique<EspeakOutput>(std::move(espeak_listener));
    _kind = SpeechBackendKind::espeak;
  } catch (const SpeechSetupError& e) {
    throw SpeechSetupError("no speech output: " + dispatcher_error + "; " + e.what());
  }
}

Speech::Speech(std::unique_ptr<SpeechBackend> out, SpeechBackendKind kind)
    : _out(std::move(out)), _kind(kind) {}

void Speech::speak(const std::string& text, bool interrupt) {
  if (text.empty() || !_out) return;
  try {
    _out->say(text, interrupt);
  } catch (...) {
    // A failure while speaking loses this message only; the game goes on.
  }
}

}  // namespace brivelo

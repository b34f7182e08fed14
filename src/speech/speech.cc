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
    _out = std::make_unique<BackgroundOutput>(std::make_unique<DispatcherOutput>());
    _kind = SpeechBackendKind::speech_dispatcher;
    return;
  } catch (const SpeechSetupError& e) {
    dispatcher_error = e.what();
  }
  try {
    _out = std::make_unique<BackgroundOutput>(
        std::make_unique<EspeakOutput>(std::move(espeak_listener)));
    _kind = SpeechBackendKind::espeak;
  } catch (const SpeechSetupError& e) {
    throw SpeechSetupError("no speech output: " + dispatcher_error + "; " + e.what());
  }
}

Speech::Speech(std::unique_ptr<SpeechBackend> out, SpeechBackendKind kind)
    : _out(std::make_unique<BackgroundOutput>(std::move(out))), _kind(kind) {}

Speech::~Speech() = default;

bool Speech::wait_idle(std::chrono::milliseconds timeout) { return _out->wait_idle(timeout); }

void Speech::speak(const std::string& text, bool interrupt) {
  if (text.empty()) return;
  try {
    _out->say(text, interrupt);
  } catch (...) {
    // Even a failure to queue (out of memory) loses this message only; the game goes on.
  }
}

}  // namespace brivelo

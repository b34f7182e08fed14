#include "speech/speech.h"

#include <csignal>
#include <utility>

#include "paths/paths.h"
#include "speech/dispatcher_output.h"
#include "speech/espeak_process.h"

namespace brivelo {
namespace {

// Writing to a socket whose other end has closed raises SIGPIPE, which by default ends the whole
// process; when ignored, the write returns an error instead. Only the default action is replaced,
// so a handler installed elsewhere stays. SA_SIGINFO is tested first because with it sa_handler is
// not the field in use.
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

Speech::Speech() : Speech(SpeechOptions{}) {}

Speech::Speech(EspeakListener espeak_listener)
    : Speech(SpeechOptions{
          .espeak_listener = std::move(espeak_listener), .on_route = {}, .espeak_helper = {}}) {}

Speech::Speech(SpeechOptions options) {
  ignore_sigpipe();
  // Only a local connect here: the handshake, and starting a daemon when none runs, happen on
  // the worker thread (FailoverOutput::start), so a hung service never holds up the window.
  auto service = std::make_unique<DispatcherOutput>(DispatcherOutput::Unconnected{});
  const bool service_up = service->reachable();
  const std::string service_error =
      service_up ? ""
                 : "speech-dispatcher: nothing accepts connections at " +
                       DispatcherOutput::address_text();
  std::string helper = options.espeak_helper;
  if (helper.empty()) {
    try {
      helper = (base_dir() / ESPEAK_HELPER_NAME).string();
    } catch (const std::exception&) {
      helper = ESPEAK_HELPER_NAME;  // not found either: the error will name it
    }
  }
  auto make_fallback = [listener = options.espeak_listener,
                        helper]() -> std::unique_ptr<FallbackOutput> {
    return std::make_unique<EspeakProcess>(helper, listener);
  };
  std::unique_ptr<FailoverOutput> failover;
  try {
    failover = std::make_unique<FailoverOutput>(std::move(service), service_up,
                                                std::move(make_fallback),
                                                std::move(options.on_route));
  } catch (const SpeechSetupError& e) {
    throw SpeechSetupError("no speech output: " + service_error + "; " + e.what());
  }
  _failover = failover.get();
  _out = std::make_unique<BackgroundOutput>(std::move(failover));
}

// Uses the given output without failover, so route() answers from the fixed kind.
Speech::Speech(std::unique_ptr<SpeechBackend> out, SpeechBackendKind kind)
    : _out(std::make_unique<BackgroundOutput>(std::move(out))), _kind(kind) {}

Speech::~Speech() = default;

SpeechRoute Speech::route() const {
  if (_failover != nullptr) return _failover->route();
  return _kind == SpeechBackendKind::speech_dispatcher ? SpeechRoute::service
                                                       : SpeechRoute::fallback;
}

SpeechBackendKind Speech::backend() const {
  // Route none also counts as espeak here; only route() tells the two apart.
  return route() == SpeechRoute::service ? SpeechBackendKind::speech_dispatcher
                                         : SpeechBackendKind::espeak;
}

bool Speech::wait_idle(std::chrono::milliseconds timeout) { return _out->wait_idle(timeout); }

void Speech::speak(const std::string& text, bool interrupt) {
  if (text.empty()) return;
  try {
    _out->say(text, interrupt);
  } catch (...) {
    // Even a failure to queue (out of memory) loses this message only; the game goes on.
  }
}

void Speech::set_voice_rate(int rate) {
  // Rate and volume are kept together in _voice, so changing one sends the other along unchanged.
  _voice.rate = clamp_voice_level(rate);
  try {
    _out->set_voice(_voice);
  } catch (...) {
    // The voice stays as it was.
  }
}

void Speech::set_voice_volume(int volume) {
  _voice.volume = clamp_voice_level(volume);
  try {
    _out->set_voice(_voice);
  } catch (...) {
    // The voice stays as it was.
  }
}

}  // namespace brivelo

// Speech: the game's one way of talking to the player. It hands every message to
// speech-dispatcher, the service the player's screen reader speaks through, or, while that
// service cannot be reached, to the espeak-ng synthesiser in Spanish, which runs in a helper
// process beside the game (EspeakProcess); it switches between them
// as the service goes and comes back (FailoverOutput has the rules). Everything past speak()
// runs on a worker thread of its own (BackgroundOutput), so speak() never waits for the
// service. Called only on the UI thread.
//
// Building a Speech sets SIGPIPE to "ignore" for the whole process (unless a handler is already
// installed): libspeechd writes to its socket with plain write(), and a daemon that dies would
// otherwise kill the game with SIGPIPE on the next message instead of failing that one call.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "ports/speech_out.h"
#include "speech/background_output.h"
#include "speech/espeak_events.h"
#include "speech/failover_output.h"
#include "speech/speech_backend.h"

namespace brivelo {

enum class SpeechBackendKind { speech_dispatcher, espeak };

// "speech-dispatcher" or "espeak-ng", for logs.
const char* backend_name(SpeechBackendKind kind);

struct SpeechOptions {
  // Told what espeak-ng plays while it is the one speaking (tests and logs); may be empty.
  EspeakListener espeak_listener;
  // Told on the worker thread whenever the route changes, with why (see FailoverOutput); the
  // route at start-up included when it is not the service. May be empty.
  FailoverOutput::RouteListener on_route;
  // The espeak-ng helper program; empty: ESPEAK_HELPER_NAME beside the game's executable.
  std::string espeak_helper;
};

// The helper's file name, installed beside the game.
inline constexpr const char* ESPEAK_HELPER_NAME = "brivelo-espeak";

class Speech final : public SpeechOut {
 public:
  // Returns at once: the worker thread connects to speech-dispatcher (starting it if needed, as
  // its clients do) before the first text; while nothing accepts connections the espeak-ng
  // helper is started here, and it speaks whenever the service cannot. Throws
  // SpeechSetupError naming both failures when nothing accepts connections and the helper
  // cannot be started. A synthesiser without a sound device is not a failure: the route is
  // then `none`.
  Speech();
  explicit Speech(SpeechOptions options);
  explicit Speech(EspeakListener espeak_listener);
  // Speaks through the given output (tests).
  Speech(std::unique_ptr<SpeechBackend> out, SpeechBackendKind kind);
  ~Speech() override;

  // Returns at once. Empty text: nothing happens, not even a cut-off. Otherwise the text goes
  // whole to the output, cutting off what is spoken and waiting when interrupt is set, queued
  // behind it otherwise. Any failure is swallowed and loses this text only.
  void speak(const std::string& text, bool interrupt = false) override;
  // Return at once; applied to the texts spoken after the call, on whichever output speaks
  // them, and again after every reconnect or switch. Values are clamped to -100..100.
  void set_voice_rate(int rate) override;
  void set_voice_volume(int volume) override;

  // Which output speaks now: speech-dispatcher, or espeak-ng also when the route is `none`.
  SpeechBackendKind backend() const;
  SpeechRoute route() const;

  // Waits until the output has started (connected, or fallen back) and every text spoken so far
  // has been handed to it; false on timeout.
  // For tests and benchmarks: the game never waits.
  bool wait_idle(std::chrono::milliseconds timeout);

 private:
  std::unique_ptr<BackgroundOutput> _out;
  const FailoverOutput* _failover = nullptr;  // owned by _out; null with a given output
  SpeechBackendKind _kind = SpeechBackendKind::speech_dispatcher;
  VoiceSettings _voice;
};

}  // namespace brivelo

// Speech: the game's one way of talking to the player. It hands every message to
// speech-dispatcher, the service the player's screen reader speaks through, or, when that
// service cannot be reached at start-up, to the espeak-ng synthesiser in Spanish. The choice is
// made once, in the constructor. The chosen output runs on a worker thread of its own
// (BackgroundOutput), so speak() never waits for the service. Called only on the UI thread.
//
// Building a Speech sets SIGPIPE to "ignore" for the whole process (unless a handler is already
// installed): libspeechd writes to its socket with plain write(), and a daemon that dies would
// otherwise kill the game with SIGPIPE on the next message instead of failing that one call.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "ports/speech_out.h"
#include "speech/background_output.h"
#include "speech/espeak_output.h"
#include "speech/speech_backend.h"

namespace brivelo {

enum class SpeechBackendKind { speech_dispatcher, espeak };

// "speech-dispatcher" or "espeak-ng", for logs.
const char* backend_name(SpeechBackendKind kind);

class Speech final : public SpeechOut {
 public:
  // Connects to speech-dispatcher (starting it if needed, as its clients do), else opens
  // espeak-ng. Throws SpeechSetupError naming both failures when neither can be set up.
  Speech();
  // The same, with a listener told what espeak-ng plays if it is the one chosen.
  explicit Speech(EspeakListener espeak_listener);
  // Speaks through the given output (tests).
  Speech(std::unique_ptr<SpeechBackend> out, SpeechBackendKind kind);
  ~Speech() override;

  // Returns at once. Empty text: nothing happens, not even a cut-off. Otherwise the text goes
  // whole to the output, cutting off what is spoken and waiting when interrupt is set, queued
  // behind it otherwise. Any failure is swallowed and loses this text only.
  void speak(const std::string& text, bool interrupt = false) override;

  SpeechBackendKind backend() const { return _kind; }

  // Waits until every text spoken so far has been handed to the output; false on timeout.
  // For tests and benchmarks: the game never waits.
  bool wait_idle(std::chrono::milliseconds timeout);

 private:
  std::unique_ptr<BackgroundOutput> _out;
  SpeechBackendKind _kind;
};

}  // namespace brivelo

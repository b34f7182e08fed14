// Speech through the espeak-ng synthesiser, in Spanish, for when no speech service runs.
// espeak-ng keeps one global engine per process: it is started by the first EspeakOutput and kept
// until the process ends, and at most one EspeakOutput may exist at a time.
// say() is called by one thread at a time (Speech's worker); the listener, if any, on
// espeak-ng's own thread.
#pragma once

#include <functional>
#include <string>

#include "speech/speech_backend.h"

namespace brivelo {

// What espeak-ng reports about a message while it is played: a word reached, or the message
// over (played through or cut off). message counts the texts handed to say() since this output
// was built, from 1.
struct EspeakEvent {
  enum class Kind { word, ended };
  int message;
  Kind kind;
};
using EspeakListener = std::function<void(const EspeakEvent&)>;

class EspeakOutput final : public SpeechBackend {
 public:
  // Opens the engine for asynchronous playback on the default sound device, Spanish voice.
  // listener: told of words and ends as they are played (tests and logs); may be empty.
  // Throws SpeechSetupError when the engine, its data or the Spanish voice are missing, or when
  // another EspeakOutput exists.
  explicit EspeakOutput(EspeakListener listener = {});
  ~EspeakOutput() override;
  EspeakOutput(const EspeakOutput&) = delete;
  EspeakOutput& operator=(const EspeakOutput&) = delete;

  // Interrupt: stop the text being played and drop the waiting ones, then queue. Otherwise
  // queue. espeak-ng synthesises on its own thread, so this returns at once; a full queue or a
  // failing sound device loses the text.
  void say(const std::string& text, bool interrupt) override;

 private:
  int _messages = 0;
};

}  // namespace brivelo

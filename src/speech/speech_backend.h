// The ways Speech can get a text spoken (speech-dispatcher, the espeak-ng fallback, and what
// stands in front of them), and the voice settings they share. Each backend is used by one
// thread at a time; which one says so in its own header.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace brivelo {

// Raised when an output cannot be set up at all; the message says why.
class SpeechSetupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The voice's speed and volume on speech-dispatcher's scale, -100..100, 0 its default. Unset: the
// output's own default (the player's screen-reader setup) is left alone.
struct VoiceSettings {
  std::optional<int> rate;
  std::optional<int> volume;
  bool operator==(const VoiceSettings&) const = default;
};

// Clamps v to -100..100, the scale of VoiceSettings.
inline int clamp_voice_level(int v) { return v < -100 ? -100 : v > 100 ? 100 : v; }

class SpeechBackend {
 public:
  virtual ~SpeechBackend() = default;
  // Called once, on the thread that uses the output, before any other call: where an output
  // may wait for a service (connecting to it) without holding up whoever built it.
  virtual void start() {}
  // text: non-empty UTF-8. interrupt: cut off what is spoken or waiting first; otherwise queue.
  // Returns at once; a failure loses this text only and is not reported.
  virtual void say(const std::string& text, bool interrupt) = 0;
  // Applies to the texts said after the call, and is kept across reconnects and restarts.
  // A failure is swallowed. Outputs without settings ignore it.
  virtual void set_voice(const VoiceSettings& voice) { (void)voice; }
};

// The system synthesiser speaking when the speech service cannot.
class FallbackOutput : public SpeechBackend {
 public:
  // Cuts off what is spoken and drops what waits.
  virtual void cancel() = 0;
  // "" while it can make sound; otherwise why not, as last found (no sound device, the
  // synthesiser cannot start).
  virtual std::string fault() = 0;
};

}  // namespace brivelo

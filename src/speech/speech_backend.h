// The ways Speech can get a text spoken: one is chosen when Speech is built and kept for the run.
// Called only on the UI thread.
#pragma once

#include <stdexcept>
#include <string>

namespace brivelo {

// Raised when an output cannot be set up at all; the message says why.
class SpeechSetupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SpeechBackend {
 public:
  virtual ~SpeechBackend() = default;
  // text: non-empty UTF-8. interrupt: cut off what is spoken or waiting first; otherwise queue.
  // Returns at once; a failure loses this text only and is not reported.
  virtual void say(const std::string& text, bool interrupt) = 0;
};

}  // namespace brivelo

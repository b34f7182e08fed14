// What the play flow asks of the speech output. The real implementation is Speech;
// tests use a recording fake. Called only on the UI thread; never blocks, never throws.
#pragma once

#include <string>

namespace brivelo {

class SpeechOut {
 public:
  virtual ~SpeechOut() = default;
  // Speaks UTF-8 text. interrupt: cut off whatever is being said or waits, then speak;
  // otherwise queue behind it. An empty text is ignored, even with interrupt.
  virtual void speak(const std::string& text, bool interrupt = false) = 0;
};

}  // namespace brivelo

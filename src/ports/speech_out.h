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
  // The voice's speed and volume on the speech service's scale, -100..100 (0 is the service's
  // default speed); values outside are clamped. Applies to the texts spoken after the call; a
  // failure is swallowed. Until called, the player's own screen-reader setting holds.
  virtual void set_voice_rate(int rate) { (void)rate; }
  virtual void set_voice_volume(int volume) { (void)volume; }
  // True while the player's own screen reader speaks the texts, in its own voice settings,
  // which the game leaves alone.
  virtual bool screen_reader_speaks() const { return false; }
};

}  // namespace brivelo

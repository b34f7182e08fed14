// Chooses, text by text, who speaks the game: the player's running screen reader, in its own
// voice and settings (and on its braille display), or the game's own voice (Speech:
// speech-dispatcher, else espeak-ng) while none runs or it stops answering. UI thread only.
#pragma once

#include <functional>
#include <string>

#include "ports/speech_out.h"

namespace brivelo {

class VoiceChoice final : public SpeechOut {
 public:
  // reader speaks through the screen reader, own is the game's own voice; both must outlive
  // this object. reader_running answers at once (a watch's latest answer).
  VoiceChoice(SpeechOut& reader, SpeechOut& own, std::function<bool()> reader_running);

  // Each text goes whole to exactly one of the two: the reader while it runs, else the own
  // voice. An empty text goes nowhere.
  void speak(const std::string& text, bool interrupt = false) override;
  // Kept by the own voice, which is the only one the game sets: the screen reader's voice is
  // the player's.
  void set_voice_rate(int rate) override { _own.set_voice_rate(rate); }
  void set_voice_volume(int volume) override { _own.set_voice_volume(volume); }
  bool screen_reader_speaks() const override { return _reader_running(); }

 private:
  SpeechOut& _reader;
  SpeechOut& _own;
  std::function<bool()> _reader_running;
};

}  // namespace brivelo

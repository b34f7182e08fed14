// Chooses, text by text, who speaks the game: the player's running screen reader, in its own
// voice and settings (and on its braille display), or the game's own voice (Speech:
// speech-dispatcher, else espeak-ng) while none runs or it stops answering. UI thread only.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string>

#include "ports/speech_out.h"

namespace brivelo {

class VoiceChoice final : public SpeechOut {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // reader speaks through the screen reader, own is the game's own voice; both must outlive
  // this object. reader_running answers at once (a watch's latest answer).
  VoiceChoice(SpeechOut& reader, SpeechOut& own, std::function<bool()> reader_running,
              Clock now = std::chrono::steady_clock::now);

  // Each text goes whole to one of the two: the reader while it runs, else the own voice. An
  // empty text goes nowhere.
  void speak(const std::string& text, bool interrupt = false) override;
  // The watch has found the reader gone. A screen reader that dies or hangs is found so within
  // LOSS_NOTICE, so the texts handed to it in that time may never have been spoken: the own voice
  // says them again, in order (a hung one that wakes up later may say them too, late). Called
  // on the UI thread; speak() does it too when it finds the reader gone first.
  void reader_lost();

  // The watch's POLL_INTERVAL plus its probe's reply timeout, and room for a loaded machine.
  static constexpr std::chrono::milliseconds LOSS_NOTICE{800};
  // Kept by the own voice, which is the only one the game sets: the screen reader's voice is
  // the player's.
  void set_voice_rate(int rate) override { _own.set_voice_rate(rate); }
  void set_voice_volume(int volume) override { _own.set_voice_volume(volume); }
  bool screen_reader_speaks() const override { return _reader_running(); }

 private:
  struct Sent {
    std::string text;
    bool interrupt;
    std::chrono::steady_clock::time_point at;
  };

  SpeechOut& _reader;
  SpeechOut& _own;
  std::function<bool()> _reader_running;
  Clock _now;
  std::deque<Sent> _recent;  // handed to the reader within LOSS_NOTICE
};

}  // namespace brivelo

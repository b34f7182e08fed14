#include "speech/voice_choice.h"

#include <utility>

namespace brivelo {

VoiceChoice::VoiceChoice(SpeechOut& reader, SpeechOut& own, std::function<bool()> reader_running)
    : _reader(reader), _own(own), _reader_running(std::move(reader_running)) {}

void VoiceChoice::speak(const std::string& text, bool interrupt) {
  if (text.empty()) return;
  (_reader_running() ? _reader : _own).speak(text, interrupt);
}

}  // namespace brivelo

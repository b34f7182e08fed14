/*
 * Sends each text to the reader or the own voice and remembers the reader's latest ones, so that
 * speak() or reader_lost() can repeat them once it is gone.
 */
#include "speech/voice_choice.h"

#include <utility>

namespace brivelo {

VoiceChoice::VoiceChoice(SpeechOut& reader, SpeechOut& own, std::function<bool()> reader_running,
                         Clock now)
    : _reader(reader), _own(own), _reader_running(std::move(reader_running)), _now(std::move(now)) {}

void VoiceChoice::speak(const std::string& text, bool interrupt) {
  if (text.empty()) return;
  if (!_reader_running()) {
    // Comes first so that the missed texts are heard before this new one.
    reader_lost();
    _own.speak(text, interrupt);
    return;
  }
  const auto now = _now();
  while (!_recent.empty() && now - _recent.front().at > LOSS_NOTICE) _recent.pop_front();
  // An interrupting text would cut off those before it on the own voice too.
  if (interrupt) _recent.clear();
  _recent.push_back({text, interrupt, now});
  _reader.speak(text, interrupt);
}

void VoiceChoice::reader_lost() {
  const auto now = _now();
  for (const Sent& sent : _recent) {
    // speak() prunes only when it is called, so ages are checked again here.
    if (now - sent.at <= LOSS_NOTICE) _own.speak(sent.text, sent.interrupt);
  }
  _recent.clear();
}

}  // namespace brivelo

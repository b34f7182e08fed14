// Every text the game speaks, kept so the player can hear it again: a SpeechOut that hands each
// message on to the real speech output and remembers the last MESSAGE_HISTORY_SIZE of them, and
// a review position that the play flow's review keys move through them. A message read back is
// told apart from a live one by REVIEW_PREFIX.
// UI thread only, like the play flow that owns it.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "ports/speech_out.h"

namespace brivelo {

// Messages kept: enough for a whole round summary with its achievements and the hole before it.
inline constexpr std::size_t MESSAGE_HISTORY_SIZE = 100;

// Spoken when a review would go past the oldest or the newest message kept.
inline constexpr std::string_view HISTORY_START_TEXT = "Principio del historial.";
inline constexpr std::string_view HISTORY_END_TEXT = "Fin del historial.";
// Spoken ahead of every message read back, so that an old message never passes for news.
inline constexpr std::string_view REVIEW_PREFIX = "Mensaje anterior: ";

class MessageHistory final : public SpeechOut {
 public:
  // out must outlive this object.
  explicit MessageHistory(SpeechOut& out) : _out(out) {}

  // Passes the message on and keeps it, unless it repeats the newest one kept; either way the
  // review position goes back to the newest. An empty text is passed on and not kept.
  void speak(const std::string& text, bool interrupt = false) override;
  void set_voice_rate(int rate) override { _out.set_voice_rate(rate); }
  void set_voice_volume(int volume) override { _out.set_voice_volume(volume); }

  // The review: each speaks the message after REVIEW_PREFIX, with interruption, and is never
  // kept. Past either end it says HISTORY_START_TEXT or HISTORY_END_TEXT alone and the position
  // stays where it was.
  void older();   // one message older
  void newer();   // one message newer
  void oldest();  // the oldest message kept
  void newest();  // the newest message

  // The messages kept, oldest first, and the index of the one under review (size() - 1 when
  // reviewing nothing; 0 when empty).
  const std::deque<std::string>& messages() const { return _messages; }
  std::size_t position() const { return _position; }

 private:
  void _say(std::string_view text) { _out.speak(std::string(text), true); }
  void _read_back(std::size_t index) { _say(std::string(REVIEW_PREFIX) + _messages[index]); }

  SpeechOut& _out;
  std::deque<std::string> _messages;
  std::size_t _position = 0;
};

}  // namespace brivelo

/*
 * Keeps a bounded queue of spoken messages and a review position in it; speak() resets the
 * position to the newest, while the review moves speak straight to _out and so never add to the
 * queue.
 */
#include "play/message_history.h"

namespace brivelo {

void MessageHistory::speak(const std::string& text, bool interrupt) {
  if (!text.empty() && (_messages.empty() || _messages.back() != text)) {
    _messages.push_back(text);
    if (_messages.size() > MESSAGE_HISTORY_SIZE) _messages.pop_front();
  }
  // Also corrects the position after pop_front(), which shifts every index down by one.
  _position = _messages.empty() ? 0 : _messages.size() - 1;
  _out.speak(text, interrupt);
}

void MessageHistory::older() {
  // An empty queue has position 0 too, so the decrement below cannot wrap.
  if (_position == 0) {
    _say(HISTORY_START_TEXT);
    return;
  }
  _read_back(--_position);
}

void MessageHistory::newer() {
  if (_messages.empty() || _position + 1 >= _messages.size()) {
    _say(HISTORY_END_TEXT);
    return;
  }
  _read_back(++_position);
}

void MessageHistory::oldest() {
  if (_messages.empty()) {
    _say(HISTORY_START_TEXT);
    return;
  }
  _position = 0;
  _read_back(_position);
}

void MessageHistory::newest() {
  if (_messages.empty()) {
    _say(HISTORY_END_TEXT);
    return;
  }
  _position = _messages.size() - 1;
  _read_back(_position);
}

}  // namespace brivelo

// What the espeak-ng fallback reports as it plays, in this process (EspeakOutput) or from its
// helper process (EspeakProcess). Plain data; no espeak-ng header.
#pragma once

#include <functional>

namespace brivelo {

// What espeak-ng reports about a message: a word synthesised, or the message over (played
// through, cut off, or dropped before it began). message counts the texts handed to say()
// since this output was built, from 1.
struct EspeakEvent {
  enum class Kind { word, ended };
  int message;
  Kind kind;
};
using EspeakListener = std::function<void(const EspeakEvent&)>;

}  // namespace brivelo

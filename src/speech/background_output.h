// Runs a speech output on a thread of its own, so that speak() on the UI thread never waits for
// the speech service: not for its answer, a reconnect, or a cancel that has to stop a
// synthesiser (tens to hundreds of milliseconds on a busy machine), nor for the output's start
// (the connection to the service). say() is called on the UI thread; the wrapped output is used
// only on the worker thread: start() first, then texts in the order they were given.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "speech/speech_backend.h"

namespace brivelo {

class BackgroundOutput final : public SpeechBackend {
 public:
  explicit BackgroundOutput(std::unique_ptr<SpeechBackend> out);
  // Drops the texts not yet handed over and stops the worker. A worker stuck in the output for
  // more than STOP_WAIT is left to finish on its own (it owns what it uses).
  ~BackgroundOutput() override;
  BackgroundOutput(const BackgroundOutput&) = delete;
  BackgroundOutput& operator=(const BackgroundOutput&) = delete;

  // Queues the text for the worker and returns. Interrupt: texts still waiting here are dropped
  // first, since the output would cut them off anyway. When MAX_WAITING texts already wait (the
  // output is stuck), the text is lost.
  void say(const std::string& text, bool interrupt) override;

  // Hands the settings to the worker, which applies them before the next text it hands over
  // (at once when none waits). Settings are never dropped by an interrupt; a newer call
  // replaces settings not yet applied.
  void set_voice(const VoiceSettings& voice) override;

  // Waits until the output has started and every text and setting given so far has been handed
  // to it; false on timeout.
  // For tests and benchmarks.
  bool wait_idle(std::chrono::milliseconds timeout);

  // Far more than the game ever queues (a hole's result and a few achievement notices).
  static constexpr size_t MAX_WAITING = 64;
  static constexpr std::chrono::seconds STOP_WAIT{2};

 private:
  struct State;
  std::shared_ptr<State> _state;
  std::thread _worker;
};

}  // namespace brivelo

// Speech through speech-dispatcher, the service Linux screen readers speak through, so the game
// talks in the voice, rate and language the player has set there. Owns one connection to it.
// Built on the UI thread, then used by one thread at a time (Speech's worker thread).
#pragma once

#include <memory>
#include <string>

#include "speech/speech_backend.h"

namespace brivelo {

class DispatcherOutput final : public SpeechBackend {
 public:
  // Connects as every speech-dispatcher client does: to SPEECHD_ADDRESS when set, else the
  // user's own socket, starting the daemon when none runs. Throws SpeechSetupError when no
  // connection can be made.
  DispatcherOutput();
  ~DispatcherOutput() override;
  DispatcherOutput(const DispatcherOutput&) = delete;
  DispatcherOutput& operator=(const DispatcherOutput&) = delete;

  // Interrupt: cancel this client's speech and queue, then speak. Otherwise queue.
  // Waits for the daemon's answer: usually a few milliseconds, at most about a second.
  // When the connection is broken (the daemon died or stopped answering) it is dropped and one
  // new connection is tried, without starting a daemon, so a service that stays down costs only
  // a failed local connect per call. A text that cannot be sent is lost.
  void say(const std::string& text, bool interrupt) override;

  // Whether a connection is open now (for tests and logs).
  bool connected() const;

 private:
  struct Connection;
  bool _send(const std::string& text, bool interrupt);

  std::unique_ptr<Connection> _connection;
};

}  // namespace brivelo

// Speech through speech-dispatcher, the service Linux screen readers speak through, so the game
// talks with the synthesiser and voice the player has set there, always asking for Spanish. Owns
// at most one connection to it. Built on the UI thread without touching the service, then used
// by one thread at a time (Speech's worker thread). No call waits for the service for long: the
// socket is connected by this class with its timeouts already set, so the connect, the first
// command and every reply give up after a bounded time (a service that accepts connections and
// never answers costs one timeout, never a hang).
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "speech/speech_backend.h"

namespace brivelo {

// What FailoverOutput needs of the speech service; DispatcherOutput is the real one.
class ServiceOutput {
 public:
  virtual ~ServiceOutput() = default;
  // Hands the text over (interrupt: cancel this client's speech and queue first). False when
  // there is no connection or it broke: the connection is then dropped and the text lost.
  virtual bool send(const std::string& text, bool interrupt) = 0;
  // Drops any connection and opens a new one, asking for Spanish and re-applying the voice
  // settings (the service's output module and voice type are left as set); autospawn: start
  // a daemon when nothing listens (about a second when it works). answer_within bounds the
  // connect and the first reply. False when none can be made.
  virtual bool open(bool autospawn, std::chrono::milliseconds answer_within) = 0;
  // Whether the last failed send() or open() failed because the service took connections or
  // commands but did not answer in time (hung, stopped), rather than being gone.
  virtual bool hung() const = 0;
  // Cheap: whether something accepts connections at the service's address now (one local
  // connect, no handshake, no daemon started).
  virtual bool reachable() = 0;
  // Applied now when connected, and again after every open().
  virtual void set_voice(const VoiceSettings& voice) = 0;
};

class DispatcherOutput final : public ServiceOutput {
 public:
  // Connects as every speech-dispatcher client does: to SPEECHD_ADDRESS when set, else the
  // user's own socket, starting the daemon when none runs. Throws SpeechSetupError when no
  // connection can be made. Waits for the service: never on the UI thread.
  DispatcherOutput();
  // No connection yet (the service was unreachable at start); open() makes one.
  struct Unconnected {};
  explicit DispatcherOutput(Unconnected);
  ~DispatcherOutput() override;
  DispatcherOutput(const DispatcherOutput&) = delete;
  DispatcherOutput& operator=(const DispatcherOutput&) = delete;

  // Waits for the daemon's answer: usually a few milliseconds, at most REPLY_TIMEOUT_MS.
  bool send(const std::string& text, bool interrupt) override;
  bool open(bool autospawn, std::chrono::milliseconds answer_within) override;
  bool hung() const override { return _hung; }
  bool reachable() override;
  // Where the service is looked for ("unix socket PATH", "HOST port N"), or why that is not
  // known, for messages.
  static std::string address_text();
  // spd_set_voice_rate and spd_set_volume; unset values are not sent.
  void set_voice(const VoiceSettings& voice) override;

  // Whether a connection is open now (for tests and logs).
  bool connected() const;
  // Why the last open() failed ("" after a success).
  const std::string& last_error() const { return _last_error; }

  // A daemon that does not answer within this time is treated as gone: the call gives up, the
  // message is lost and the connection dropped, instead of every later message waiting behind
  // a hung service. A live daemon answers within milliseconds (under 100 ms on a loaded machine).
  static constexpr int REPLY_TIMEOUT_MS = 1000;
  static constexpr std::chrono::milliseconds REPLY_TIMEOUT{REPLY_TIMEOUT_MS};

 private:
  struct Connection;
  // False when the service refused a setting or did not answer.
  bool _apply_voice();

  std::unique_ptr<Connection> _connection;
  VoiceSettings _voice;
  std::string _last_error;
  bool _hung = false;
};

}  // namespace brivelo

// A real speech-dispatcher that a test starts, kills and restarts by itself, to hear what a
// client said. Everything lives in one private temporary folder: config, socket, pid file, logs.
// No sound card is needed: each message is "spoken" by a recording script that takes
// seconds_per_message, so cut-offs can be seen. Its default language is English, as on many
// desktops. Drives private_speechd.sh (beside this file), which bash end-to-end tests can use
// directly.
//
//   PrivateSpeechd daemon;                 // a fresh folder; nothing runs yet
//   daemon.start();                        // waits until the daemon accepts connections
//   daemon.apply_env();                    // or pass daemon.env() to a child process
//   brivelo::Speech speech;                // connects to it
//   speech.speak("¡Hola!");
//   auto said = daemon.wait_for([](const auto& s) { return s.size() == 1 &&
//       s[0].state == SaidState::completed; });
//
// Needs speech-dispatcher, bash and python3 (which reads the logs back). Not thread-safe; use
// from the test's thread. Failures throw std::runtime_error with the script's explanation.
#pragma once

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace brivelo {

// How far a message got.
enum class SaidState {
  completed,  // spoken to the end
  speaking,   // started, not ended, and nothing after it has started: still being spoken
  cut_off,    // started, never ended, and a later message started
  waiting,    // not started, and nothing after it has started: still in the daemon's queue
  dropped,    // never started although a later message did: cancelled while waiting
};
// The message being spoken when the daemon is killed may still end up completed: its
// recording script outlives the daemon.

const char* said_state_name(SaidState state);

struct SaidMessage {
  std::string text;  // exactly as the client sent it (UTF-8)
  SaidState state;
  // The language the daemon spoke it in ("es"; the daemon's default, English, unless the client
  // asked for another); empty when it never began.
  std::string language = {};
  bool operator==(const SaidMessage&) const = default;
};
// "state:text" (with "[language]" when known), for test failure messages.
std::ostream& operator<<(std::ostream& out, const SaidMessage& message);

using SaidList = std::vector<SaidMessage>;

class PrivateSpeechd {
 public:
  // Makes a new temporary folder. The daemon is not started.
  explicit PrivateSpeechd(double seconds_per_message = 0.6);
  // Stops the daemon if it runs and removes the folder.
  ~PrivateSpeechd();
  PrivateSpeechd(const PrivateSpeechd&) = delete;
  PrivateSpeechd& operator=(const PrivateSpeechd&) = delete;

  void start();    // starts and waits until it accepts connections (up to 30 s)
  void stop();     // SIGTERM, waiting for it to end; nothing if it is not running
  void kill();     // SIGKILL, as in a crash; the socket file stays behind
  void restart();  // stops it if it runs, then starts it on the same socket and logs
  bool running() const;

  const std::string& dir() const { return _dir; }
  // For SPEECHD_ADDRESS: "unix_socket:<dir>/run/speechd.sock".
  std::string address() const;
  // What a client needs to talk to this daemon only: SPEECHD_ADDRESS, and SPEECHD_CMD set to
  // /bin/false so that libspeechd's autospawn fails at once instead of starting a real daemon.
  std::vector<std::pair<std::string, std::string>> env() const;
  // Sets env() in this process (before the client connects).
  void apply_env() const;

  // A message whose text contains `part` is "spoken" until it is cut off (or for ten minutes),
  // for tests that interrupt it: on a loaded machine seconds_per_message can pass first.
  void hold(const std::string& part) const;

  // Every message any client sent since the folder was made, in order, with how far it got.
  SaidList spoken() const;
  // Polls spoken() until done(list) holds or timeout passes; returns the last list either way.
  SaidList wait_for(const std::function<bool(const SaidList&)>& done,
                    std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

  // The first line of every command any client sent (as "SET SELF RATE 40" or "speak"), in the
  // order the daemon received them, with RESTART_MARK where the daemon was started again. The
  // texts of messages are not included (spoken() has them).
  std::vector<std::string> commands() const;
  // Polls commands() like wait_for.
  std::vector<std::string> wait_for_commands(
      const std::function<bool(const std::vector<std::string>&)>& done,
      std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
  static constexpr const char* RESTART_MARK = "### restart";

  // The path of private_speechd.sh.
  static std::string script();

 private:
  std::string _run(const std::vector<std::string>& args) const;

  std::string _dir;
  double _seconds_per_message;
};

}  // namespace brivelo

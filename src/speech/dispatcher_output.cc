#include "speech/dispatcher_output.h"

#include <libspeechd.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cstdlib>

namespace brivelo {
namespace {

// The name the daemon knows this client by (in its logs and client lists).
constexpr const char* CLIENT_NAME = "brivelo";
// A daemon that does not answer within this time is treated as gone: the call gives up, the
// message is lost and the connection dropped, instead of every later message waiting behind a
// hung service. A live daemon answers within milliseconds (under 100 ms on a loaded machine).
constexpr int REPLY_TIMEOUT_MS = 1000;

void set_socket_timeouts(int fd) {
  timeval limit{};
  limit.tv_sec = REPLY_TIMEOUT_MS / 1000;
  limit.tv_usec = (REPLY_TIMEOUT_MS % 1000) * 1000;
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

}  // namespace

struct DispatcherOutput::Connection {
  SPDConnection* spd;

  // autospawn: start a daemon when none answers (about a second when it works).
  // Returns nullptr and sets error when no connection can be made.
  static std::unique_ptr<Connection> open(bool autospawn, std::string* error) {
    char* why = nullptr;
    SPDConnection* spd = spd_open2(CLIENT_NAME, "main", nullptr, SPD_MODE_SINGLE, nullptr,
                                   autospawn ? 1 : 0, &why);
    if (spd == nullptr) {
      if (error != nullptr) *error = why != nullptr ? why : "unknown error";
      std::free(why);
      return nullptr;
    }
    std::free(why);
    set_socket_timeouts(spd->socket);
    return std::unique_ptr<Connection>(new Connection{spd});
  }

  ~Connection() { spd_close(spd); }
};

DispatcherOutput::DispatcherOutput() {
  std::string error;
  _connection = Connection::open(true, &error);
  if (!_connection) throw SpeechSetupError("speech-dispatcher: " + error);
}

DispatcherOutput::~DispatcherOutput() = default;

bool DispatcherOutput::connected() const { return _connection != nullptr; }

bool DispatcherOutput::_send(const std::string& text, bool interrupt) {
  // MESSAGE priority queues behind this client's earlier messages and is cut off only by
  // CANCEL. TEXT would drop queued texts on every new one; IMPORTANT would silence the
  // screen reader's own speech.
  if (interrupt && spd_cancel(_connection->spd) != 0) return false;
  return spd_say(_connection->spd, SPD_MESSAGE, text.c_str()) >= 0;
}

void DispatcherOutput::say(const std::string& text, bool interrupt) {
  if (_connection && _send(text, interrupt)) return;
  // Broken or never reopened: one fresh connection, without autospawn, and one more try.
  // (libspeechd 0.11.4 leaks about 20 bytes per failed attempt; harmless at one per message.)
  _connection.reset();
  _connection = Connection::open(false, nullptr);
  if (_connection && !_send(text, interrupt)) _connection.reset();
}

}  // namespace brivelo

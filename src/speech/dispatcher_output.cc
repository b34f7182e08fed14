#include "speech/dispatcher_output.h"

#include <libspeechd.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace brivelo {
namespace {

// The name the daemon knows this client by (in its logs and client lists).
constexpr const char* CLIENT_NAME = "brivelo";
// Every text of the game is Spanish. The service's own default language is whatever the player's
// desktop says (English on many), so each connection asks for Spanish; the output module and the
// voice type stay the player's.
constexpr const char* LANGUAGE = "es";
// A probe of a TCP address gives up after this long (ms); a local socket answers at once.
constexpr int PROBE_CONNECT_TIMEOUT_MS = 100;

void set_socket_timeouts(int fd) {
  timeval limit{};
  limit.tv_sec = DispatcherOutput::REPLY_TIMEOUT_MS / 1000;
  limit.tv_usec = (DispatcherOutput::REPLY_TIMEOUT_MS % 1000) * 1000;
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// Connects fd to addr without waiting more than PROBE_CONNECT_TIMEOUT_MS.
bool connect_briefly(int fd, const sockaddr* addr, socklen_t length) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  if (connect(fd, addr, length) == 0) return true;
  if (errno != EINPROGRESS) return false;
  pollfd p{fd, POLLOUT, 0};
  if (poll(&p, 1, PROBE_CONNECT_TIMEOUT_MS) != 1) return false;
  int error = 0;
  socklen_t size = sizeof error;
  return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

bool unix_socket_accepts(const char* path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path == nullptr || std::strlen(path) >= sizeof addr.sun_path) return false;
  std::strcpy(addr.sun_path, path);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = connect_briefly(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  close(fd);
  return ok;
}

bool tcp_accepts(const char* host, int port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (getaddrinfo(host != nullptr ? host : "127.0.0.1", service.c_str(), &hints, &found) != 0) {
    return false;
  }
  bool ok = false;
  for (addrinfo* a = found; a != nullptr && !ok; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    ok = connect_briefly(fd, a->ai_addr, a->ai_addrlen);
    close(fd);
  }
  freeaddrinfo(found);
  return ok;
}

}  // namespace

struct DispatcherOutput::Connection {
  SPDConnection* spd;

  // Returns nullptr and sets error when no connection can be made.
  static std::unique_ptr<Connection> open(bool autospawn, std::string* error) {
    char* why = nullptr;
    SPDConnection* spd = spd_open2(CLIENT_NAME, "main", nullptr, SPD_MODE_SINGLE, nullptr,
                                   autospawn ? 1 : 0, &why);
    if (spd == nullptr) {
      *error = why != nullptr ? why : "unknown error";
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
  if (!open(true)) throw SpeechSetupError("speech-dispatcher: " + _last_error);
}

DispatcherOutput::DispatcherOutput(Unconnected) {}

DispatcherOutput::~DispatcherOutput() = default;

bool DispatcherOutput::connected() const { return _connection != nullptr; }

bool DispatcherOutput::open(bool autospawn) {
  // (libspeechd 0.11.4 leaks about 20 bytes per failed attempt; callers space them out.)
  _connection.reset();
  _last_error.clear();
  _connection = Connection::open(autospawn, &_last_error);
  if (!_connection) return false;
  // A failure here surfaces as a broken connection at the next send().
  spd_set_language(_connection->spd, LANGUAGE);
  _apply_voice();
  return true;
}

bool DispatcherOutput::send(const std::string& text, bool interrupt) {
  if (!_connection) return false;
  // MESSAGE priority queues behind this client's earlier messages and is cut off only by
  // CANCEL. TEXT would drop queued texts on every new one; IMPORTANT would silence the
  // screen reader's own speech.
  const bool sent = (!interrupt || spd_cancel(_connection->spd) == 0) &&
                    spd_say(_connection->spd, SPD_MESSAGE, text.c_str()) >= 0;
  if (!sent) _connection.reset();
  return sent;
}

bool DispatcherOutput::reachable() {
  char* error = nullptr;
  SPDConnectionAddress* address = spd_get_default_address(&error);
  std::free(error);
  if (address == nullptr) return false;
  const bool ok = address->method == SPD_METHOD_UNIX_SOCKET
                      ? unix_socket_accepts(address->unix_socket_name)
                      : tcp_accepts(address->inet_socket_host, address->inet_socket_port);
  SPDConnectionAddress__free(address);
  return ok;
}

void DispatcherOutput::set_voice(const VoiceSettings& voice) {
  _voice = voice;
  _apply_voice();
}

void DispatcherOutput::_apply_voice() {
  if (!_connection) return;
  // A failure here surfaces as a broken connection at the next send().
  if (_voice.rate) spd_set_voice_rate(_connection->spd, clamp_voice_level(*_voice.rate));
  if (_voice.volume) spd_set_volume(_connection->spd, clamp_voice_level(*_voice.volume));
}

}  // namespace brivelo

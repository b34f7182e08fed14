#include "speech/dispatcher_output.h"

#include <libspeechd.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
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
// A probe's connect gives up after this long: a local socket answers at once, a TCP address
// may take a round trip.
constexpr std::chrono::milliseconds PROBE_CONNECT_TIMEOUT{100};

void set_socket_timeouts(int fd, std::chrono::milliseconds limit) {
  timeval t{};
  t.tv_sec = static_cast<time_t>(limit.count() / 1000);
  t.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
}

// The first command of every connection, as libspeechd's own clients send it.
std::string client_name_command() {
  std::string user = "unknown";
  passwd entry{};
  passwd* found = nullptr;
  char buffer[1024];
  if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
    user = found->pw_name;
  }
  return "SET SELF CLIENT_NAME \"" + user + ":" + CLIENT_NAME + ":main\"";
}

// A socket connected to the service's address, its timeouts set to limit before the connect
// (which they also bound); -1 with *error set to errno when none can be made.
int connect_within(const SPDConnectionAddress& address, std::chrono::milliseconds limit,
                   int* error) {
  *error = ENOENT;
  if (address.method == SPD_METHOD_UNIX_SOCKET) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const char* path = address.unix_socket_name;
    if (path == nullptr || std::strlen(path) >= sizeof addr.sun_path) return -1;
    std::strcpy(addr.sun_path, path);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return *error = errno, -1;
    set_socket_timeouts(fd, limit);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return fd;
    *error = errno;
    close(fd);
    return -1;
  }
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(address.inet_socket_port);
  const char* host = address.inet_socket_host != nullptr ? address.inet_socket_host : "127.0.0.1";
  if (getaddrinfo(host, service.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    set_socket_timeouts(fd, limit);
    if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      *error = errno;
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd >= 0) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  return fd;
}

// Wraps a connected socket the way spd_open2 does for SPD_MODE_SINGLE (libspeechd's public
// struct; spd_close closes and frees it), so that the socket's timeouts already hold for the
// first command. nullptr (the socket closed) when that fails.
SPDConnection* adopt_socket(int fd) {
  auto* spd = static_cast<SPDConnection*>(std::calloc(1, sizeof(SPDConnection)));
  FILE* stream = spd != nullptr ? fdopen(fd, "r") : nullptr;
  if (stream == nullptr) {
    std::free(spd);
    close(fd);
    return nullptr;
  }
  spd->socket = fd;
  spd->stream = stream;
  spd->mode = SPD_MODE_SINGLE;
  // libspeechd reads replies through the stream and writes on the socket itself.
  setvbuf(stream, nullptr, _IONBF, 0);
  pthread_mutex_init(&spd->ssip_mutex, nullptr);
  return spd;
}

bool is_hang(int error) {
  return error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS || error == ETIMEDOUT;
}

// Whether a call that began at start and failed waited out its limit (a service that did not
// answer) rather than failing at once (one that is gone). libspeechd keeps no errno for it.
bool waited_out(std::chrono::steady_clock::time_point start, std::chrono::milliseconds limit) {
  return std::chrono::steady_clock::now() - start >= limit * 9 / 10;
}

}  // namespace

struct DispatcherOutput::Connection {
  SPDConnection* spd;

  // Returns nullptr and sets error (and hung, when the service did not answer within
  // answer_within) when no connection can be made.
  static std::unique_ptr<Connection> open(bool autospawn, std::chrono::milliseconds answer_within,
                                          std::string* error, bool* hung) {
    char* why = nullptr;
    SPDConnectionAddress* address = spd_get_default_address(&why);
    if (address == nullptr) {
      *error = why != nullptr ? why : "no address";
      std::free(why);
      return nullptr;
    }
    std::unique_ptr<SPDConnectionAddress, void (*)(SPDConnectionAddress*)> owned(
        address, SPDConnectionAddress__free);
    const auto start = std::chrono::steady_clock::now();
    int connect_error = 0;
    const int fd = connect_within(*address, answer_within, &connect_error);
    if (fd < 0) {
      *hung = is_hang(connect_error);
      if (*hung || !autospawn) {
        *error = std::string("cannot connect: ") + std::strerror(connect_error);
        return nullptr;
      }
      return spawn_and_open(address, error);
    }
    SPDConnection* spd = adopt_socket(fd);
    if (spd == nullptr) {
      *error = "out of memory";
      return nullptr;
    }
    auto connection = std::unique_ptr<Connection>(new Connection{spd});
    if (spd_execute_command(spd, client_name_command().c_str()) != 0) {
      *hung = waited_out(start, answer_within);
      *error = *hung ? "the service did not answer" : "the service refused the connection";
      return nullptr;
    }
    set_socket_timeouts(fd, REPLY_TIMEOUT);
    return connection;
  }

  // Nothing listens: libspeechd starts a daemon as its clients do (about a second) and connects
  // to it; that fresh daemon's first answer is the one reply not bounded here.
  static std::unique_ptr<Connection> spawn_and_open(const SPDConnectionAddress* address,
                                                    std::string* error) {
    char* why = nullptr;
    SPDConnection* spd =
        spd_open2(CLIENT_NAME, "main", nullptr, SPD_MODE_SINGLE, address, 1, &why);
    *error = spd != nullptr ? "" : why != nullptr ? why : "unknown error";
    std::free(why);
    if (spd == nullptr) return nullptr;
    set_socket_timeouts(spd->socket, REPLY_TIMEOUT);
    return std::unique_ptr<Connection>(new Connection{spd});
  }

  ~Connection() { spd_close(spd); }
};

DispatcherOutput::DispatcherOutput() {
  if (!open(true, REPLY_TIMEOUT)) {
    throw SpeechSetupError("speech-dispatcher: " + _last_error);
  }
}

DispatcherOutput::DispatcherOutput(Unconnected) {}

DispatcherOutput::~DispatcherOutput() = default;

bool DispatcherOutput::connected() const { return _connection != nullptr; }

bool DispatcherOutput::open(bool autospawn, std::chrono::milliseconds answer_within) {
  // (libspeechd 0.11.4 leaks about 20 bytes per failed attempt; callers space them out.)
  _connection.reset();
  _last_error.clear();
  _hung = false;
  const auto start = std::chrono::steady_clock::now();
  _connection = Connection::open(autospawn, answer_within, &_last_error, &_hung);
  if (!_connection) return false;
  const bool ready = spd_set_language(_connection->spd, LANGUAGE) == 0 && _apply_voice();
  if (!ready) {
    _hung = waited_out(start, REPLY_TIMEOUT);
    _last_error = "the service did not take the language or the voice";
    _connection.reset();
  }
  return ready;
}

bool DispatcherOutput::send(const std::string& text, bool interrupt) {
  _hung = false;
  if (!_connection) return false;
  const auto start = std::chrono::steady_clock::now();
  // MESSAGE priority queues behind this client's earlier messages and is cut off only by
  // CANCEL. TEXT would drop queued texts on every new one; IMPORTANT would silence the
  // screen reader's own speech.
  const bool sent = (!interrupt || spd_cancel(_connection->spd) == 0) &&
                    spd_say(_connection->spd, SPD_MESSAGE, text.c_str()) >= 0;
  if (!sent) {
    _hung = waited_out(start, REPLY_TIMEOUT);
    _connection.reset();
  }
  return sent;
}

bool DispatcherOutput::reachable() {
  char* error = nullptr;
  SPDConnectionAddress* address = spd_get_default_address(&error);
  std::free(error);
  if (address == nullptr) return false;
  int connect_error = 0;
  const int fd = connect_within(*address, PROBE_CONNECT_TIMEOUT, &connect_error);
  SPDConnectionAddress__free(address);
  if (fd < 0) return false;
  close(fd);
  return true;
}

std::string DispatcherOutput::address_text() {
  char* error = nullptr;
  SPDConnectionAddress* address = spd_get_default_address(&error);
  std::string text = error != nullptr ? error : "no address";
  std::free(error);
  if (address == nullptr) return text;
  const char* path = address->unix_socket_name != nullptr ? address->unix_socket_name : "?";
  const char* host = address->inet_socket_host != nullptr ? address->inet_socket_host : "127.0.0.1";
  text = address->method == SPD_METHOD_UNIX_SOCKET
             ? std::string("unix socket ") + path
             : std::string(host) + " port " + std::to_string(address->inet_socket_port);
  SPDConnectionAddress__free(address);
  return text;
}

void DispatcherOutput::set_voice(const VoiceSettings& voice) {
  _voice = voice;
  // A failure here surfaces as a broken connection at the next send().
  _apply_voice();
}

bool DispatcherOutput::_apply_voice() {
  if (!_connection) return true;
  SPDConnection* spd = _connection->spd;
  return (!_voice.rate || spd_set_voice_rate(spd, clamp_voice_level(*_voice.rate)) == 0) &&
         (!_voice.volume || spd_set_volume(spd, clamp_voice_level(*_voice.volume)) == 0);
}

}  // namespace brivelo

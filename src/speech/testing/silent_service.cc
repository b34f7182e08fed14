/*
 * Accepts clients on a unix socket and swallows what they send without replying, counting
 * connections and bytes. The constructor has the socket listening before it starts the thread, so
 * a client can connect as soon as it returns. The destructor writes to a pipe to wake the thread
 * out of its endless poll, and joins it before closing the descriptors it polls.
 */
#include "speech/testing/silent_service.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace brivelo {

SilentService::SilentService(std::string path) : _path(std::move(path)) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (_path.size() >= sizeof addr.sun_path) throw std::runtime_error("socket path too long");
  std::strcpy(addr.sun_path, _path.c_str());
  unlink(_path.c_str());
  _listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (_listener < 0 || bind(_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(_listener, 64) != 0 || pipe(_stop) != 0) {
    throw std::runtime_error("silent service: " + std::string(std::strerror(errno)));
  }
  _thread = std::thread([this] { _run(); });
}

SilentService::~SilentService() {
  if (write(_stop[1], "x", 1) != 1) {
    // The thread then ends with the process.
  }
  _thread.join();
  close(_listener);
  close(_stop[0]);
  close(_stop[1]);
  unlink(_path.c_str());
}

void SilentService::_run() {
  // Slots 0 and 1 stay the stop pipe and the listener; clients start at 2.
  std::vector<pollfd> fds = {{_stop[0], POLLIN, 0}, {_listener, POLLIN, 0}};
  for (;;) {
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds[0].revents != 0) break;
    if (fds[1].revents & POLLIN) {
      const int client = accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) {
        fds.push_back({client, POLLIN, 0});
        ++_connections;
      }
    }
    for (size_t i = 2; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        _bytes += n;
        continue;
      }
      close(fds[i].fd);  // the client left
      // The next client moves into the freed slot, so i steps back for the loop's ++i to land on
      // it.
      fds.erase(fds.begin() + static_cast<long>(i--));
    }
  }
  for (size_t i = 2; i < fds.size(); ++i) close(fds[i].fd);
}

}  // namespace brivelo

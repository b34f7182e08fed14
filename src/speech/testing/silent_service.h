// A speech service that takes every connection and reads every command but never answers, as a
// daemon that is hung (or half-started) does. Listens on a unix socket of the test's choosing;
// its own thread accepts and reads. Construct, point SPEECHD_ADDRESS at address(), destroy.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace brivelo {

class SilentService {
 public:
  // Listens on path (removed first, and again at the end). Throws std::runtime_error on failure.
  explicit SilentService(std::string path);
  ~SilentService();
  SilentService(const SilentService&) = delete;
  SilentService& operator=(const SilentService&) = delete;

  // "unix_socket:<path>", for SPEECHD_ADDRESS.
  std::string address() const { return "unix_socket:" + _path; }
  // Connections accepted and bytes read so far (readable from any thread).
  int connections() const { return _connections.load(); }
  long bytes_read() const { return _bytes.load(); }

 private:
  void _run();

  std::string _path;
  int _listener = -1;
  int _stop[2] = {-1, -1};
  std::atomic<int> _connections{0};
  std::atomic<long> _bytes{0};
  std::thread _thread;
};

}  // namespace brivelo

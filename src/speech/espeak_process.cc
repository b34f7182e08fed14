#include "speech/espeak_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

extern char** environ;

namespace brivelo {

namespace {

#ifndef P_PIDFD
constexpr idtype_t P_PIDFD = static_cast<idtype_t>(3);
#endif

// A descriptor that names the helper process itself, not its id: once the helper has been
// waited for, its id may be given to another process, but a signal sent through this
// descriptor can never reach that one. -1 where the kernel has none (before Linux 5.3).
int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

int send_through_pidfd(int pidfd, int signal) {
#ifdef SYS_pidfd_send_signal
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
#else
  (void)pidfd;
  (void)signal;
  errno = ENOSYS;
  return -1;
#endif
}

}  // namespace

// One run of the helper: its process, its socket, and what its reader thread has heard.
struct EspeakProcess::Child {
  int fd = -1;  // our end of the socket: the helper's standard input and output
  pid_t pid = 0;
  int pidfd = -1;  // the helper process itself (open_pidfd); closed with this Child
  int base = 0;  // the parent's count of messages before this helper's first
  EspeakListener listener;
  std::mutex mutex;
  std::condition_variable changed;
  bool ready = false;
  bool alive = true;
  std::optional<std::string> error;  // "error ..." at start
  std::string fault;
  std::thread reader;

  void heard(const std::string& line) {
    const auto space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (verb == "word" || verb == "ended") {
      if (listener) {
        listener({base + std::atoi(rest.c_str()),
                  verb == "word" ? EspeakEvent::Kind::word : EspeakEvent::Kind::ended});
      }
      return;
    }
    std::lock_guard lock(mutex);
    if (verb == "ready") ready = true;
    if (verb == "error") error = rest;
    if (verb == "fault") fault = rest;
    changed.notify_all();
  }

  void read_until_end() {
    std::string pending;
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      pending.append(buffer, static_cast<size_t>(n));
      for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
        heard(pending.substr(0, end));
        pending.erase(0, end + 1);
      }
    }
    if (pidfd >= 0) {
      siginfo_t info{};
      while (waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, WEXITED) < 0 && errno == EINTR) {
      }
    } else {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    std::lock_guard lock(mutex);
    alive = false;
    pid = 0;
    changed.notify_all();
  }

  // Kills the helper if it still runs. Through the pidfd this cannot reach another process
  // that was given the helper's id after it ended; without one, the id is used only while the
  // reader has not yet waited for the helper (under the mutex, which the reader takes after).
  void kill_helper() {
    if (pidfd >= 0) {
      send_through_pidfd(pidfd, SIGKILL);
      return;
    }
    std::lock_guard lock(mutex);
    if (alive && pid > 0) kill(pid, SIGKILL);
  }

  ~Child() {
    if (pidfd >= 0) close(pidfd);
  }

  bool is_alive() {
    std::lock_guard lock(mutex);
    return alive;
  }
};

EspeakProcess::EspeakProcess(std::string helper_path, EspeakListener listener)
    : _helper(std::move(helper_path)), _listener(std::move(listener)) {
  _start();
  if (!_child) throw SpeechSetupError("espeak-ng: " + _start_error);
}

EspeakProcess::~EspeakProcess() {
  if (!_child) return;
  shutdown(_child->fd, SHUT_WR);  // the helper reads the end of its input and ends
  bool ended = false;
  {
    std::unique_lock lock(_child->mutex);
    ended = _child->changed.wait_for(lock, STOP_WAIT, [&] { return !_child->alive; });
  }
  if (!ended) _child->kill_helper();
  _child->reader.join();
  close(_child->fd);
}

pid_t EspeakProcess::pid() const {
  if (!_child) return 0;
  std::lock_guard lock(_child->mutex);
  return _child->pid;
}

void EspeakProcess::_start() {
  if (_child) {
    // It has ended, or stopped taking commands: make sure, then wait for its reader.
    _child->kill_helper();
    _child->reader.join();
    close(_child->fd);
    _child.reset();
  }
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    _start_error = std::string("no socket for the helper: ") + std::strerror(errno);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  std::string path = _helper;
  char* argv[] = {path.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  if (spawned != 0) {
    close(ends[0]);
    _start_error = "cannot start " + _helper + ": " + std::strerror(spawned);
    return;
  }
  auto child = std::make_shared<Child>();
  child->fd = ends[0];
  child->pid = pid;
  child->pidfd = open_pidfd(pid);  // before anything waits for it: the id is still the helper's
  child->base = _messages;
  child->listener = _listener;
  child->reader = std::thread([c = child.get()] { c->read_until_end(); });
  bool ready = false;
  {
    std::unique_lock lock(child->mutex);
    child->changed.wait_for(lock, START_WAIT,
                            [&] { return child->ready || child->error || !child->alive; });
    ready = child->ready;
    if (!ready) {
      _start_error = child->error ? *child->error
                                  : _helper + " ended or did not answer while starting";
    }
  }
  if (!ready) child->kill_helper();
  _child = std::move(child);
  if (!ready) {
    _child->reader.join();
    close(_child->fd);
    _child.reset();
    return;
  }
  _start_error.clear();
  if (_voice.rate || _voice.volume) set_voice(_voice);
}

bool EspeakProcess::_send(const std::string& command) {
  if (!_child) return false;
  const char* at = command.data();
  size_t left = command.size();
  while (left > 0) {
    const ssize_t n = send(_child->fd, at, left, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

void EspeakProcess::say(const std::string& text, bool interrupt) {
  ++_messages;
  const std::string command =
      "say " + std::string(interrupt ? "1 " : "0 ") + std::to_string(text.size()) + "\n" + text;
  if (_child && _child->is_alive() && _send(command)) return;
  // Ended (a crash, a kill) or never started: a new helper speaks this text as its first.
  --_messages;
  _start();
  ++_messages;
  if (_child) _send(command);
}

void EspeakProcess::cancel() { _send("cancel\n"); }

void EspeakProcess::set_voice(const VoiceSettings& voice) {
  _voice = voice;
  auto word = [](const std::optional<int>& v) {
    return v ? std::to_string(clamp_voice_level(*v)) : std::string("-");
  };
  _send("voice " + word(voice.rate) + " " + word(voice.volume) + "\n");
}

std::string EspeakProcess::fault() {
  if (!_child) return "espeak-ng: " + _start_error;
  std::lock_guard lock(_child->mutex);
  return _child->fault;
}

}  // namespace brivelo

/*
 * Each daemon action is one run of a bash script through _run, which returns what the script
 * printed or throws with its error text. The temporary folder made by the constructor is what ties
 * the runs together, so every run gets it as an argument. spoken() has the script read the logs
 * back as JSON, while commands() parses the protocol log itself without a child process. The two
 * wait functions poll these until a condition holds or time runs out.
 */
#include "speech/testing/private_speechd.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace brivelo {
namespace {

// How often wait_for looks at the logs: each look runs a small Python parser (tens of ms).
constexpr auto POLL_INTERVAL = std::chrono::milliseconds(100);

// A pipe reports its end once every copy of the write end is closed, so this blocks for as long as
// some process still holds one. A read interrupted by a signal is retried; another error returns
// what has arrived so far.
std::string read_all(int fd) {
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return out;
    }
  }
}

// A file that does not exist gives an empty string, so commands() returns an empty list before the
// daemon has logged anything.
std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The inverse of said_state_name. A state added to the enum must also go into this list, or
// spoken() throws when the script reports it.
SaidState parse_state(const std::string& name) {
  for (SaidState s : {SaidState::completed, SaidState::speaking, SaidState::cut_off,
                      SaidState::waiting, SaidState::dropped}) {
    if (name == said_state_name(s)) return s;
  }
  throw std::runtime_error("private_speechd: unknown state " + name);
}

}  // namespace

// These words are also what the script prints as a message's state, since parse_state compares
// against them; changing one here alone breaks spoken().
const char* said_state_name(SaidState state) {
  switch (state) {
    case SaidState::completed: return "completed";
    case SaidState::speaking: return "speaking";
    case SaidState::cut_off: return "cut_off";
    case SaidState::waiting: return "waiting";
    case SaidState::dropped: return "dropped";
  }
  return "?";
}

// A completed message "Hola" in Spanish prints as "completed:Hola [es]"; one that never began has
// no language and gets no brackets.
std::ostream& operator<<(std::ostream& out, const SaidMessage& message) {
  out << said_state_name(message.state) << ":" << message.text;
  if (!message.language.empty()) out << " [" << message.language << "]";
  return out;
}

std::string PrivateSpeechd::script() { return BRIVELO_PRIVATE_SPEECHD_SCRIPT; }

PrivateSpeechd::PrivateSpeechd(double seconds_per_message)
    : _seconds_per_message(seconds_per_message) {
  // Short, because the socket path must fit in a unix socket address (108 bytes).
  std::string pattern = "/tmp/brivelo-speechd-XXXXXX";
  // mkdtemp replaces the X's in place, so afterwards pattern holds the real folder name.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("private_speechd: cannot make a temporary folder");
  }
  _dir = pattern;
}

PrivateSpeechd::~PrivateSpeechd() {
  // stop() throws when the script fails, and an exception leaving a destructor would end the
  // program. For the same reason remove_all gets an error_code.
  try {
    stop();
  } catch (...) {
    // The folder goes anyway; a daemon that will not die is reported by the script's stderr.
  }
  std::error_code ignored;
  std::filesystem::remove_all(_dir, ignored);
}

// Blocks until the script has finished. args must not be empty, because its first word names the
// action in the error message.
std::string PrivateSpeechd::_run(const std::vector<std::string>& args) const {
  std::vector<std::string> words = {"bash", script()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not change between here and the spawn.
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  int out[2];
  // O_CLOEXEC closes both pipe ends in the child at exec; the copy that adddup2 puts on standard
  // output does not carry the flag and stays open.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("private_speechd: pipe failed");
  const std::string errors = _dir + "/fixture-stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // Errors go to a file, so the script cannot stall on a second pipe that nobody is reading.
  // O_TRUNC leaves only this run's errors for the exception text.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "bash", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With this copy of the write end still open, read_all would never see the end of the output.
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    throw std::runtime_error("private_speechd: cannot run bash");
  }
  // Reading comes before waitpid: a script with more output than the pipe holds would otherwise
  // block on writing while this process waits for it to exit.
  std::string output = read_all(out[0]);
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("private_speechd " + args.front() + " failed: " + slurp(errors));
  }
  return output;
}

void PrivateSpeechd::start() {
  std::ostringstream seconds;
  seconds << _seconds_per_message;
  _run({"start", _dir, seconds.str()});
}

void PrivateSpeechd::stop() { _run({"stop", _dir}); }
void PrivateSpeechd::kill() { _run({"kill", _dir}); }
void PrivateSpeechd::restart() { _run({"restart", _dir}); }

// The script answers by its exit status. Every failure of _run counts as not running, even when
// bash could not be started.
bool PrivateSpeechd::running() const {
  try {
    _run({"running", _dir});
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

// Parts add up over calls, one line each.
void PrivateSpeechd::hold(const std::string& part) const {
  std::ofstream(_dir + "/held", std::ios::app) << part << '\n';
}

std::string PrivateSpeechd::address() const { return "unix_socket:" + _dir + "/run/speechd.sock"; }

std::vector<std::pair<std::string, std::string>> PrivateSpeechd::env() const {
  return {{"SPEECHD_ADDRESS", address()}, {"SPEECHD_CMD", "/bin/false"}};
}

void PrivateSpeechd::apply_env() const {
  for (const auto& [name, value] : env()) setenv(name.c_str(), value.c_str(), 1);
}

SaidList PrivateSpeechd::spoken() const {
  const auto parsed = nlohmann::json::parse(_run({"said", _dir, "--json"}));
  SaidList said;
  for (const auto& m : parsed) {
    // The language may be absent or null, and both become an empty string; text and state are
    // required, and at() throws without them.
    const auto& language = m.value("language", nlohmann::json());
    said.push_back({m.at("text").get<std::string>(), parse_state(m.at("state").get<std::string>()),
                    language.is_string() ? language.get<std::string>() : std::string()});
  }
  return said;
}

SaidList PrivateSpeechd::wait_for(const std::function<bool(const SaidList&)>& done,
                                  std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    SaidList said = spoken();
    // The condition is tested before the deadline, so even a zero timeout looks once. A timeout is
    // not reported, so the caller must check the returned list.
    if (done(said) || std::chrono::steady_clock::now() >= deadline) return said;
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
}

namespace {

// Splits a protocol log entry "[time] speechd:  fd:KIND:|CONTENT" into KIND (DATA or REPLY) and
// CONTENT. False for a line that does not start an entry.
bool parse_entry(const std::string& line, std::string& kind, std::string& content) {
  if (line.empty() || line[0] != '[') return false;
  const std::size_t close = line.find(']');
  // "] speechd:" is 10 characters long, so at starts just past its colon. At least one space, one
  // digit and a colon must follow.
  if (close == std::string::npos || line.compare(close, 10, "] speechd:") != 0) return false;
  std::size_t at = close + 10;
  const std::size_t spaces = at;
  while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
  const std::size_t digits = at;
  while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) ++at;
  if (at == spaces || at == digits || at >= line.size() || line[at] != ':') return false;
  for (const char* name : {"DATA", "REPLY"}) {
    const std::string head = std::string(name) + ":|";
    if (line.compare(at + 1, head.size(), head) == 0) {
      kind = name;
      // Content runs to the end of the line and keeps a trailing '\r': "[t] speechd:
      // 17:DATA:|speak\r" gives "speak\r".
      content = line.substr(at + 1 + head.size());
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<std::string> PrivateSpeechd::commands() const {
  // Each entry starts a line: "[time] speechd:  fd:DATA:|COMMAND\r". A message's text follows its
  // SPEAK, in entries of its own and on lines of its own, up to a line holding a single dot.
  std::istringstream log(slurp(_dir + "/logs/protocol.log"));
  std::vector<std::string> found;
  bool in_text = false;
  for (std::string line; std::getline(log, line);) {
    // A message cut short by the restart never gets its final dot; without clearing in_text, the
    // commands after it would be skipped as text.
    if (line.rfind("### private_speechd restart", 0) == 0) {
      found.push_back(RESTART_MARK);
      in_text = false;
      continue;
    }
    std::string kind, content;
    const bool head = parse_entry(line, kind, content);
    if (head && kind == "REPLY") continue;
    if (!head) content = line;
    if (!content.empty() && content.back() == '\r') content.pop_back();
    if (in_text) {
      // A text line that starts with a dot arrives with that dot doubled, so a lone "." can only
      // be the end.
      if (content == ".") in_text = false;
      continue;
    }
    // Drops the leftover lines of entries, such as the "| (7)" that follows "speak\r".
    if (!head) continue;
    found.push_back(content);
    // Only the comparison ignores case; found keeps the client's spelling.
    std::string upper = content;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "SPEAK") in_text = true;
  }
  return found;
}

std::vector<std::string> PrivateSpeechd::wait_for_commands(
    const std::function<bool(const std::vector<std::string>&)>& done,
    std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    std::vector<std::string> found = commands();
    if (done(found) || std::chrono::steady_clock::now() >= deadline) return found;
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
}

}  // namespace brivelo

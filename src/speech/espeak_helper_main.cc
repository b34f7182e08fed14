// brivelo-espeak: the espeak-ng synthesiser in a process of its own, started by the game
// (EspeakProcess) when the speech service cannot be reached. A fault inside libespeak-ng can
// then end only this process; the game notices and starts another.
//
// Reads commands on standard input and answers on standard output, one line each:
//   say <0|1> <bytes>\n<bytes>   speak the UTF-8 text; 1: cut off what is spoken and waiting
//   cancel                        cut off what is spoken and drop what waits
//   voice <rate|-> <volume|->     the voice on speech-dispatcher's scale, -100..100; "-": default
// and writes
//   ready | error <why>           once, at start (after an error it exits with status 1)
//   word <n> | ended <n>          as message n (counted from 1 in this process) is played
//   fault <why> | fault           the sound device stopped or started working
// It plays through ALSA's default device itself, and ends when standard input closes.
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>

#include "speech/espeak_output.h"

namespace {

std::mutex writing;

void answer(const std::string& line) {
  std::lock_guard lock(writing);
  std::string whole = line + "\n";
  const char* at = whole.data();
  size_t left = whole.size();
  while (left > 0) {
    const ssize_t n = write(STDOUT_FILENO, at, left);
    if (n <= 0) return;  // the game is gone; standard input will close too
    at += n;
    left -= static_cast<size_t>(n);
  }
}

// Writes the device's state when it differs from what was last written.
void report_fault(const std::string& fault) {
  static std::mutex reporting;
  static std::optional<std::string> reported;
  std::lock_guard lock(reporting);
  if (reported == fault) return;
  reported = fault;
  answer(fault.empty() ? "fault" : "fault " + fault);
}

std::optional<int> level(const std::string& word) {
  if (word == "-") return std::nullopt;
  return std::stoi(word);
}

}  // namespace

int main() {
  // The game's end ends this helper too, even if the game was killed.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  std::signal(SIGPIPE, SIG_IGN);
  std::optional<brivelo::EspeakOutput> out;
  try {
    out.emplace([&out](const brivelo::EspeakEvent& e) {
      const bool ended = e.kind == brivelo::EspeakEvent::Kind::ended;
      // A text that found the device gone (or back) says so before it is reported ended.
      if (ended) report_fault(out->fault());
      answer((ended ? "ended " : "word ") + std::to_string(e.message));
    });
  } catch (const std::exception& e) {
    answer(std::string("error ") + e.what());
    return 1;
  }
  answer("ready");
  report_fault(out->fault());

  std::string command;
  while (std::getline(std::cin, command)) {
    std::istringstream words(command);
    std::string verb;
    words >> verb;
    if (verb == "say") {
      int interrupt = 0;
      size_t bytes = 0;
      words >> interrupt >> bytes;
      std::string text(bytes, '\0');
      if (!std::cin.read(text.data(), static_cast<std::streamsize>(bytes))) break;
      out->say(text, interrupt != 0);
    } else if (verb == "cancel") {
      out->cancel();
    } else if (verb == "voice") {
      std::string rate, volume;
      words >> rate >> volume;
      try {
        out->set_voice({level(rate), level(volume)});
      } catch (const std::exception&) {
        // A malformed setting leaves the voice as it was.
      }
    }
  }
  return 0;
}

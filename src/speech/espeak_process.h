// The espeak-ng fallback run in a child process (the brivelo-espeak helper beside the game), so
// that a fault inside libespeak-ng (1.51 reads past the end of some Spanish words) can end only
// that child: the game's own process never loads the library. The child plays through the
// sound device itself; texts, cut-offs and voice settings go to it over a socket, and it
// reports each word, each message's end and the device's state back.
// Built and used by one thread at a time (Speech's worker); the listener is called on a reader
// thread of this output's own.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <thread>

#include "speech/espeak_events.h"
#include "speech/speech_backend.h"

namespace brivelo {

class EspeakProcess final : public FallbackOutput {
 public:
  // Starts the helper and waits until it is ready (at most START_WAIT). Throws SpeechSetupError
  // when it cannot be started or reports that it cannot work (no espeak-ng data, no Spanish
  // voice). listener: told of words and ends (message counts the texts given to say(), from 1).
  EspeakProcess(std::string helper_path, EspeakListener listener = {});
  // Closes the helper's input (it ends by itself) and kills it if it has not ended within
  // STOP_WAIT.
  ~EspeakProcess() override;
  EspeakProcess(const EspeakProcess&) = delete;
  EspeakProcess& operator=(const EspeakProcess&) = delete;

  // Returns at once. A helper that has ended (crashed, killed) is started again first, with
  // the voice settings, so a crash costs at most the text being spoken when it happened.
  void say(const std::string& text, bool interrupt) override;
  void cancel() override;
  void set_voice(const VoiceSettings& voice) override;
  // The device's state as the helper last reported it, or why the helper cannot be restarted.
  std::string fault() override;

  // The helper's process id (0 when none runs): tests kill it.
  pid_t pid() const;

  static constexpr std::chrono::seconds START_WAIT{10};
  static constexpr std::chrono::seconds STOP_WAIT{2};

 private:
  struct Child;
  void _start();
  bool _send(const std::string& command);

  std::string _helper;
  EspeakListener _listener;
  std::shared_ptr<Child> _child;
  VoiceSettings _voice;
  std::string _start_error;
  int _messages = 0;
};

}  // namespace brivelo

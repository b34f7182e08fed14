// Speech through the espeak-ng synthesiser, in Spanish, for when no speech service runs. The game
// runs it only in its helper process brivelo-espeak (see EspeakProcess), never in its own.
// espeak-ng keeps one global engine per process: it is started by the first EspeakOutput and kept
// until the process ends, and at most one EspeakOutput may exist at a time.
// say() is called by one thread at a time (Speech's worker). The texts are synthesised and
// played on a thread of this output's own (synchronous espeak-ng, played through ALSA), where
// the listener, if any, is called too.
//
// Why not espeak-ng's own asynchronous mode: in 1.51 its word scanner can run past the end of a
// Spanish plural ("veces", "golpes") until it meets a space byte somewhere above on the stack;
// on espeak-ng's own thread that is near the top of a short stack, and about one start in four
// of the game it ran off the stack (SIGSEGV in utf8_in). On our thread each text is synthesised
// below a band of spaces, so that scan always ends inside our own frame.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "speech/espeak_events.h"
#include "speech/speech_backend.h"

namespace brivelo {

// espeak-ng's speed (words per minute) and amplitude for a level of VoiceSettings: 0 keeps
// espeak-ng's defaults (175 wpm, amplitude 100); -100..0 and 0..100 run linearly to its slowest
// and fastest rates (80, 450 wpm) and to a quiet but audible 10 and the loudest 200.
int espeak_words_per_minute(int rate_level);
int espeak_amplitude(int volume_level);

class EspeakOutput final : public FallbackOutput {
 public:
  // Opens the engine (Spanish voice) and starts the playing thread; the sound device (ALSA's
  // default, 16-bit mono at the voice's rate) is opened anew for each text.
  // listener: told of words and ends as they are synthesised (tests and logs); may be empty.
  // Throws SpeechSetupError when the engine, its data or the Spanish voice are missing, or when
  // another EspeakOutput exists.
  explicit EspeakOutput(EspeakListener listener = {});
  // Cuts off what is playing, drops what waits and stops the playing thread.
  ~EspeakOutput() override;
  EspeakOutput(const EspeakOutput&) = delete;
  EspeakOutput& operator=(const EspeakOutput&) = delete;

  // Interrupt: the text being played is cut off and the waiting ones dropped, then the text is
  // queued; otherwise it is only queued. Returns at once. A sound device that cannot be opened
  // or fails loses that text only.
  void say(const std::string& text, bool interrupt) override;

  // Cuts off what is playing and drops what waits (each dropped text is reported ended).
  void cancel() override;
  // Applied on the playing thread before the next text (espeak_words_per_minute, ...).
  void set_voice(const VoiceSettings& voice) override;
  // "" when the sound device opened the last time it was tried (at construction, then for each
  // text); otherwise ALSA's reason.
  std::string fault() override;

  // Far more than the game ever queues; beyond it a text is lost (the device is stuck).
  static constexpr size_t MAX_WAITING = 64;

 private:
  struct Player;
  std::shared_ptr<Player> _player;
  std::thread _thread;
  int _messages = 0;
};

}  // namespace brivelo

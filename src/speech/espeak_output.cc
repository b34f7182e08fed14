#include "speech/espeak_output.h"

#include <espeak-ng/speak_lib.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace brivelo {
namespace {

// The game speaks Spanish; the voice's rate and pitch stay espeak-ng's defaults.
constexpr const char* VOICE = "es";

// espeak-ng's callback is a plain function with no context: the listener lives here.
std::mutex listener_mutex;
EspeakListener active_listener;
std::atomic<bool> engine_taken{false};

int on_synth(short* /*wav*/, int /*samples*/, espeak_EVENT* events) {
  std::lock_guard lock(listener_mutex);
  if (!active_listener) return 0;
  for (espeak_EVENT* e = events; e != nullptr && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
    const int message = static_cast<int>(reinterpret_cast<std::intptr_t>(e->user_data));
    if (e->type == espeakEVENT_WORD) {
      active_listener({message, EspeakEvent::Kind::word});
    } else if (e->type == espeakEVENT_MSG_TERMINATED) {
      active_listener({message, EspeakEvent::Kind::ended});
    }
  }
  return 0;  // go on synthesising
}

// The engine is started once and kept for the life of the process: espeak-ng 1.51 hangs in
// espeak_Cancel() after espeak_Terminate() and a second espeak_Initialize().
void start_engine() {
  static std::mutex mutex;
  static bool started = false;
  std::lock_guard lock(mutex);
  if (!started) {
    // The data path defaults to the installed espeak-ng-data; 0 ms asks for default buffers.
    if (espeak_Initialize(AUDIO_OUTPUT_PLAYBACK, 0, nullptr, 0) <= 0) {
      throw SpeechSetupError("espeak-ng: the synthesiser could not be initialised");
    }
    espeak_SetSynthCallback(on_synth);
    started = true;
  }
  if (espeak_SetVoiceByName(VOICE) != EE_OK) throw SpeechSetupError("espeak-ng: no Spanish voice");
}

}  // namespace

EspeakOutput::EspeakOutput(EspeakListener listener) {
  if (engine_taken.exchange(true)) throw SpeechSetupError("espeak-ng: already in use");
  try {
    start_engine();
  } catch (...) {
    engine_taken = false;
    throw;
  }
  std::lock_guard lock(listener_mutex);
  active_listener = std::move(listener);
}

EspeakOutput::~EspeakOutput() {
  espeak_Cancel();
  {
    std::lock_guard lock(listener_mutex);
    active_listener = nullptr;
  }
  engine_taken = false;
}

void EspeakOutput::say(const std::string& text, bool interrupt) {
  if (interrupt) espeak_Cancel();
  void* message = reinterpret_cast<void*>(static_cast<std::intptr_t>(++_messages));
  // Size includes the terminating zero, as espeak-ng expects; the text is read as UTF-8.
  espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
               message);
}

}  // namespace brivelo

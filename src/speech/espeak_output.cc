#include "speech/espeak_output.h"

#include <alsa/asoundlib.h>
#include <espeak-ng/speak_lib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace brivelo {
namespace {

// The game speaks Spanish; the pitch stays espeak-ng's default.
constexpr const char* VOICE = "es";
// espeak-ng's own limits and defaults (speak_lib.h): words per minute and amplitude.
constexpr int WPM_MIN = 80, WPM_DEFAULT = 175, WPM_MAX = 450;
// Never silent: a player who turned the voice all the way down still hears it faintly.
constexpr int AMPLITUDE_MIN = 10, AMPLITUDE_DEFAULT = 100, AMPLITUDE_MAX = 200;
// espeak-ng hands over its sound in chunks of this length (ms); a cut-off takes effect at the
// next chunk, and the chunk's sound already queued on the device is dropped at once.
constexpr int CHUNK_MS = 100;
// How far ahead of the loudspeaker the device is fed (µs): short enough that the end of a
// text is not waited for long, long enough not to underrun on a busy machine.
constexpr unsigned DEVICE_LATENCY_US = 200000;
// A text's tail is waited for at most this long after its last chunk (the device latency plus
// a margin); a device that never finishes loses only that tail.
constexpr auto TAIL_WAIT = std::chrono::seconds(3);
constexpr auto TAIL_POLL = std::chrono::milliseconds(10);
// The band of spaces above espeak-ng's frames (bytes). Its runaway scan starts a few hundred
// bytes below the top of espeak-ng's own frames and ends at the first space byte.
constexpr size_t GUARD_BYTES = 4096;

// Maps -100..0..100 linearly onto low..mid..high.
int map_level(int level, int low, int mid, int high) {
  level = clamp_voice_level(level);
  return level < 0 ? mid + (mid - low) * level / 100 : mid + (high - mid) * level / 100;
}

// Why the default sound device cannot be opened, or "" when it can.
std::string device_error() {
  snd_pcm_t* pcm = nullptr;
  const int error = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0);
  if (error < 0) return std::string("no sound device: ") + snd_strerror(error);
  snd_pcm_close(pcm);
  return "";
}

std::atomic<bool> engine_taken{false};
int sample_rate = 0;  // Hz, the Spanish voice's, set once when the engine starts

int on_synth(short* wav, int samples, espeak_EVENT* events);

// The engine is started once and kept for the life of the process: espeak-ng 1.51 hangs after
// espeak_Terminate() and a second espeak_Initialize().
void start_engine() {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (sample_rate == 0) {
    // Synchronous: each espeak_Synth() synthesises on the calling thread and hands the sound to
    // on_synth. The data path defaults to the installed espeak-ng-data.
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, CHUNK_MS, nullptr, 0);
    if (rate <= 0) throw SpeechSetupError("espeak-ng: the synthesiser could not be initialised");
    espeak_SetSynthCallback(on_synth);
    sample_rate = rate;
  }
  if (espeak_SetVoiceByName(VOICE) != EE_OK) throw SpeechSetupError("espeak-ng: no Spanish voice");
}

// One text being played: its sound device, and whether it has been cut off.
class Playback {
 public:
  Playback(int message, const std::atomic<uint64_t>& generation, uint64_t own_generation,
           const EspeakListener& listener)
      : _message(message), _generation(generation), _own(own_generation), _listener(listener) {}
  // Why the device could not be opened for this text ("" when it was, or never tried).
  const std::string& device_fault() const { return _fault; }
  bool device_tried() const { return _tried; }
  ~Playback() {
    if (_pcm != nullptr) snd_pcm_close(_pcm);
  }
  Playback(const Playback&) = delete;
  Playback& operator=(const Playback&) = delete;

  bool cut() const { return _generation.load() != _own; }
  int message() const { return _message; }

  void tell(EspeakEvent::Kind kind) const {
    if (_listener) _listener({_message, kind});
  }

  // Queues the samples (16-bit mono) on the device, opening it first; false when it fails.
  bool write(const short* wav, int samples) {
    if (_pcm == nullptr && !_open()) return false;
    while (samples > 0 && !cut()) {
      snd_pcm_sframes_t written = snd_pcm_writei(_pcm, wav, static_cast<snd_pcm_uframes_t>(samples));
      if (written < 0) written = snd_pcm_recover(_pcm, static_cast<int>(written), 1);
      if (written < 0) return false;
      wav += written;
      samples -= static_cast<int>(written);
    }
    return true;
  }

  // Lets the queued sound play out, unless the text is cut off (then it is dropped at once).
  void finish() {
    if (_pcm == nullptr) return;
    if (!cut()) {
      snd_pcm_nonblock(_pcm, 1);
      snd_pcm_drain(_pcm);  // returns at once in non-blocking mode; the device drains meanwhile
      const auto deadline = std::chrono::steady_clock::now() + TAIL_WAIT;
      while (snd_pcm_state(_pcm) == SND_PCM_STATE_DRAINING && !cut() &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(TAIL_POLL);
      }
    }
    snd_pcm_drop(_pcm);
  }

 private:
  bool _open() {
    _tried = true;
    if (const int error = snd_pcm_open(&_pcm, "default", SND_PCM_STREAM_PLAYBACK, 0); error < 0) {
      _pcm = nullptr;
      _fault = std::string("no sound device: ") + snd_strerror(error);
      return false;
    }
    if (snd_pcm_set_params(_pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                           static_cast<unsigned>(sample_rate), 1, DEVICE_LATENCY_US) < 0) {
      snd_pcm_close(_pcm);
      _pcm = nullptr;
      return false;
    }
    return true;
  }

  int _message;
  const std::atomic<uint64_t>& _generation;
  uint64_t _own;
  const EspeakListener& _listener;
  snd_pcm_t* _pcm = nullptr;
  std::string _fault;
  bool _tried = false;
};

// The text being synthesised on this thread (espeak-ng's callback has no context of its own).
thread_local Playback* current = nullptr;

int on_synth(short* wav, int samples, espeak_EVENT* events) {
  Playback* playback = current;
  if (playback == nullptr) return 1;
  for (espeak_EVENT* e = events; e != nullptr && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
    // A word of no length is espeak-ng's artefact of punctuation, not a word heard.
    if (e->type == espeakEVENT_WORD && e->length > 0) playback->tell(EspeakEvent::Kind::word);
  }
  if (playback->cut()) return 1;
  if (wav != nullptr && samples > 0 && !playback->write(wav, samples)) return 1;
  return playback->cut() ? 1 : 0;  // non-zero stops the synthesis
}

// Where the band of spaces is published, so that the compiler has to write it.
char* volatile band_in_use = nullptr;

// Synthesises the text (calling on_synth) below a band of spaces in this frame: espeak-ng
// 1.51's scan past the end of some words then stops in the band instead of running off the top
// of the stack. Not instrumented by AddressSanitizer, so that the band is on the real stack and
// right above espeak-ng's frames.
[[gnu::noinline, gnu::no_sanitize_address]] void synthesise_below_spaces(const std::string& text) {
  char band[GUARD_BYTES];
  std::memset(band, ' ', sizeof band);
  band_in_use = band;
  // The size counts the terminating zero, as espeak-ng expects; the text is read as UTF-8.
  espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
               nullptr);
  band_in_use = nullptr;
}

}  // namespace

struct EspeakOutput::Player {
  struct Text {
    std::string text;
    int message;
  };

  explicit Player(EspeakListener l) : listener(std::move(l)) {}

  void run() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] {
        return stop || !waiting.empty() || !dropped.empty() || voice.has_value();
      });
      if (stop) break;
      std::vector<int> ended = std::exchange(dropped, {});
      std::optional<Text> next;
      if (!waiting.empty()) {
        next = std::move(waiting.front());
        waiting.pop_front();
      }
      const uint64_t own = generation.load();
      const std::optional<VoiceSettings> settings = std::exchange(voice, std::nullopt);
      lock.unlock();
      if (settings) apply(*settings);
      for (int message : ended) {
        if (listener) listener({message, EspeakEvent::Kind::ended});
      }
      if (next) play(*next, own);
      lock.lock();
    }
  }

  void play(const Text& text, uint64_t own) {
    Playback playback(text.message, generation, own, listener);
    current = &playback;
    synthesise_below_spaces(text.text);
    current = nullptr;
    playback.finish();
    if (playback.device_tried()) {
      std::lock_guard lock(mutex);
      fault = playback.device_fault();
    }
    playback.tell(EspeakEvent::Kind::ended);
  }

  // On the playing thread, between texts: espeak-ng's parameters are not safe to change while
  // it synthesises.
  static void apply(const VoiceSettings& settings) {
    if (settings.rate) espeak_SetParameter(espeakRATE, espeak_words_per_minute(*settings.rate), 0);
    if (settings.volume) espeak_SetParameter(espeakVOLUME, espeak_amplitude(*settings.volume), 0);
  }

  EspeakListener listener;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Text> waiting;
  std::vector<int> dropped;  // texts dropped before they began, still to be reported as ended
  std::optional<VoiceSettings> voice;  // settings still to be applied
  std::string fault;                   // the device's, as last found
  // Bumped by every interrupt: the text playing under an older generation is cut off.
  std::atomic<uint64_t> generation{0};
  bool stop = false;
};

EspeakOutput::EspeakOutput(EspeakListener listener) {
  if (engine_taken.exchange(true)) throw SpeechSetupError("espeak-ng: already in use");
  try {
    start_engine();
  } catch (...) {
    engine_taken = false;
    throw;
  }
  _player = std::make_shared<Player>(std::move(listener));
  _player->fault = device_error();
  _thread = std::thread([player = _player] { player->run(); });
}

EspeakOutput::~EspeakOutput() {
  {
    std::lock_guard lock(_player->mutex);
    _player->stop = true;
    _player->waiting.clear();
    ++_player->generation;
    _player->changed.notify_all();
  }
  _thread.join();
  engine_taken = false;
}

int espeak_words_per_minute(int rate_level) {
  return map_level(rate_level, WPM_MIN, WPM_DEFAULT, WPM_MAX);
}

int espeak_amplitude(int volume_level) {
  return map_level(volume_level, AMPLITUDE_MIN, AMPLITUDE_DEFAULT, AMPLITUDE_MAX);
}

void EspeakOutput::cancel() {
  std::lock_guard lock(_player->mutex);
  for (const auto& waiting : _player->waiting) _player->dropped.push_back(waiting.message);
  _player->waiting.clear();
  ++_player->generation;
  _player->changed.notify_all();
}

void EspeakOutput::set_voice(const VoiceSettings& voice) {
  std::lock_guard lock(_player->mutex);
  _player->voice = voice;
  _player->changed.notify_all();
}

std::string EspeakOutput::fault() {
  std::lock_guard lock(_player->mutex);
  return _player->fault;
}

void EspeakOutput::say(const std::string& text, bool interrupt) {
  const int message = ++_messages;
  std::lock_guard lock(_player->mutex);
  if (interrupt) {
    for (const auto& waiting : _player->waiting) _player->dropped.push_back(waiting.message);
    _player->waiting.clear();
    ++_player->generation;
  }
  if (_player->waiting.size() >= MAX_WAITING) {
    _player->dropped.push_back(message);
  } else {
    _player->waiting.push_back({text, message});
  }
  _player->changed.notify_all();
}

}  // namespace brivelo

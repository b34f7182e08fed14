#include "audio_engine/audio_engine.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "audio_engine/bank_decoder.h"
#include "audio_engine/device_request.h"
#include "audio_engine/mixer_library.h"
#include "audio_engine/sdl_library.h"

namespace brivelo {
namespace {

// Bytes of one device frame: two signed 16-bit samples.
constexpr std::size_t FRAME_BYTES = 2 * sizeof(std::int16_t);
constexpr std::uint64_t NOT_YET = std::numeric_limits<std::uint64_t>::max();

// Only one engine may hold the process-wide mixer at a time.
std::atomic<bool> g_engine_exists{false};

// The decoding begun by start_decoding_early, and its folder, until an engine takes it over.
// Its helpers call the listener slot below, which that engine then fills.
struct EarlyDecoding {
  std::filesystem::path sound_dir;
  std::unique_ptr<BankLoader> loader;
  std::shared_ptr<std::function<void()>> on_decoded;  // set under `mutex`, called under it
  std::shared_ptr<std::mutex> mutex;
};
std::optional<EarlyDecoding> g_early;

std::vector<std::filesystem::path> sound_paths(const std::filesystem::path& sound_dir) {
  std::vector<std::filesystem::path> files;
  for (const SoundFile& row : SOUND_FILES) files.push_back(sound_dir / row.file);
  return files;
}

// The sounds decoded in the background only once the menu is left, in table order.
std::vector<bool> after_menu_sounds() {
  std::vector<bool> held;
  for (const SoundFile& row : SOUND_FILES) held.push_back(row.after_menu);
  return held;
}

// Chunks the mixer has finished with (played through, stopped or replaced), recorded by the
// finished-callback. The callback runs on the audio thread or inside a mixer call on the UI
// thread, always with the device locked; it must not free the chunk (the mixer still reads it
// after the callback returns), so the UI thread frees recorded chunks later.
std::mutex g_finished_mutex;
std::vector<Mix_Chunk*> g_finished;

void SDLCALL on_channel_finished(int channel) {
  Mix_Chunk* chunk = mixer().Mix_GetChunk(channel);
  if (chunk == nullptr) return;
  std::lock_guard lock(g_finished_mutex);
  g_finished.push_back(chunk);
}

// The longest time, ns, that the UI thread has held the device lock (outermost hold only).
std::atomic<std::int64_t> g_longest_lock_ns{0};

// Holds the mixer's device lock: no mixing pass runs meanwhile, so several channel changes
// made under it are heard from the same buffer on. SDL's lock is recursive, so mixer calls
// (which take it themselves) may be made inside. Nested holds count as one; the outermost
// notes how long it held the lock (two clock reads).
class DeviceLock {
 public:
  explicit DeviceLock(unsigned device_id) : _device_id(device_id) {
    if (_device_id == 0) return;
    sdl().SDL_LockAudioDevice(_device_id);
    if (s_depth++ == 0) s_since = std::chrono::steady_clock::now();
  }
  ~DeviceLock() {
    if (_device_id == 0) return;
    if (--s_depth == 0) {
      const std::int64_t held = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now() - s_since)
                                    .count();
      if (held > g_longest_lock_ns.load(std::memory_order_relaxed)) {
        g_longest_lock_ns.store(held, std::memory_order_relaxed);
      }
    }
    sdl().SDL_UnlockAudioDevice(_device_id);
  }
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;

 private:
  unsigned _device_id;
  static inline int s_depth = 0;  // UI thread only
  static inline std::chrono::steady_clock::time_point s_since;
};

// SDL_mixer does not tell which SDL device it opened. The engine is the only user of audio in
// the process, so its device is the one output device that is running; 0 if that is unclear.
unsigned find_mixer_device() {
  constexpr unsigned MAX_DEVICE_ID = 32;  // far more than a process ever opens
  unsigned found = 0;
  for (unsigned id = 1; id <= MAX_DEVICE_ID; ++id) {
    if (sdl().SDL_GetAudioDeviceStatus(id) != SDL_AUDIO_PLAYING) continue;
    if (found != 0) return 0;
    found = id;
  }
  return found;
}

// Starts SDL audio and opens the mixer in the engine's format: 44100 Hz, signed 16-bit, stereo
// (no format changes allowed: SDL converts if the hardware runs otherwise, so the mixer and all
// of the engine's arithmetic work in that one). Returns why not, with everything closed again,
// or an empty text. May wait long on the sound server: runs on the helper thread (or in the
// constructor when asked to wait). SDL keeps its error text per thread.
std::string open_session() {
  // SDL and the mixer are loaded here, the first time a device opens, unless the bank's
  // decoding has loaded SDL before (sdl_library.h and mixer_library.h say why).
  if (std::string error;
      load_sdl_library(error) == nullptr || load_mixer_library(error) == nullptr) {
    return "cannot open the audio device: " + error;
  }
  // SDL would turn SIGINT and SIGTERM into quit events that nobody reads, and the game would
  // then ignore a request to end; the default handlers stay in place.
  sdl().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    return std::string("cannot start SDL audio: ") + sdl().SDL_GetError();
  }
  // libpulse reads its part when the stream connects; set only for that moment, so that no
  // other program the game starts (the speech helper) is asked for it.
  const char* driver = sdl().SDL_GetCurrentAudioDriver();
  const DeviceRequest request = device_request(driver != nullptr ? driver : "");
  int opened = 0;
  {
    const PulseEnvironment::Asking asking(pulse_environment(), request.pulse);
    opened = mixer().Mix_OpenAudioDevice(SAMPLE_RATE, AUDIO_S16SYS, 2, request.buffer_frames,
                                         nullptr, 0);
  }
  if (opened != 0) {
    // The mixer keeps its error text in SDL's.
    std::string error = std::string("cannot open the audio device: ") + sdl().SDL_GetError();
    sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return error;
  }
  int frequency = 0;
  Uint16 format = 0;
  int channels = 0;
  if (mixer().Mix_QuerySpec(&frequency, &format, &channels) == 0 || frequency != SAMPLE_RATE ||
      format != AUDIO_S16SYS || channels != 2) {
    mixer().Mix_CloseAudio();
    sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return "cannot open the audio device at 44100 Hz, 16-bit stereo (got " +
           std::to_string(frequency) + " Hz, " + std::to_string(channels) + " channels)";
  }
  return {};
}

// Closes the mixer and SDL audio: the whole subsystem, since a sound server that went away
// leaves the driver's own connection dead, and only starting the driver again makes a new one.
// Can wait on a driver whose device no longer answers: runs on the helper thread.
void close_session() {
  mixer().Mix_CloseAudio();
  sdl().SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// The policy's level steps are SDL_mixer's own.
static_assert(MASTER_LEVEL_STEPS == MIX_MAX_VOLUME);
static_assert(LOOP_LEVEL_STEPS == 255);  // Mix_SetPanning's full volume

}  // namespace

// Counts frames handed to the device and, while watching, finds the first non-zero one.
// Written by the mixer's post-mix callback on the audio thread; read on the UI thread.
struct AudioEngine::Probe {
  std::atomic<std::uint64_t> frames{0};
  std::atomic<std::uint64_t> watch_from{NOT_YET};
  std::atomic<std::uint64_t> first_sound{NOT_YET};

  static void SDLCALL post_mix(void* arg, Uint8* stream, int len) {
    auto* probe = static_cast<Probe*>(arg);
    const std::uint64_t start = probe->frames.load(std::memory_order_relaxed);
    const std::size_t count = static_cast<std::size_t>(len) / FRAME_BYTES;
    const std::uint64_t from = probe->watch_from.load(std::memory_order_relaxed);
    if (from != NOT_YET && probe->first_sound.load(std::memory_order_relaxed) == NOT_YET) {
      for (std::size_t f = (from > start ? from - start : 0); f < count; ++f) {
        std::int16_t frame[2];
        std::memcpy(frame, stream + f * FRAME_BYTES, FRAME_BYTES);
        if (frame[0] != 0 || frame[1] != 0) {
          probe->first_sound.store(start + f, std::memory_order_relaxed);
          break;
        }
      }
    }
    probe->frames.store(start + count, std::memory_order_release);
  }
};

// One opening or closing of the device on the helper thread. Shared with that thread, which
// may outlive the engine when a sound server never answers; it touches nothing else of the
// engine's.
// The caller's listener, called by the device job and by the bank's decoding helpers.
struct AudioEngine::Listener {
  std::mutex mutex;
  std::function<void()> call;
  void operator()() {
    std::lock_guard lock(mutex);
    if (call) call();
  }
};

struct AudioEngine::DeviceJob {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  bool opened = false;  // the device is open at the end
  std::string error;    // why the opening failed
  std::function<void()> listener;
};

AudioEngine::AudioEngine(const std::filesystem::path& sound_dir, DeviceStart start,
                         std::function<BankClip(const std::filesystem::path&)> decode)
    : SOUND_DIR(sound_dir), _listener(std::make_shared<Listener>()), _probe(std::make_unique<Probe>()) {
  if (g_engine_exists.exchange(true)) {
    throw AudioDeviceError("cannot open the audio device: another audio engine already holds it");
  }
  try {
    if (start == DeviceStart::wait) {
      if (std::string error = open_session(); !error.empty()) throw AudioDeviceError(error);
      _session_open = true;
      _take_device();
      _load_bank();
    } else {
      _never_opened = true;
      // A missing or out-of-bounds file is found by the helpers, as an undecodable one is:
      // checking fourteen files here would hold up the window by about a millisecond.
      std::vector<std::filesystem::path> files = sound_paths(SOUND_DIR);
      // The device's opening and the decoding run side by side; neither waits for the other.
      if (g_early && g_early->sound_dir == SOUND_DIR && !decode) {
        {
          std::lock_guard lock(*g_early->mutex);
          *g_early->on_decoded = [listener = _listener] { (*listener)(); };
        }
        _loader = std::move(g_early->loader);
        g_early.reset();
      } else {
        _loader = std::make_unique<BankLoader>(std::move(files), decode_threads(),
                                               [listener = _listener] { (*listener)(); },
                                               std::move(decode), after_menu_sounds());
      }
      _start_device_job(false, true);
    }
  } catch (...) {
    _close();
    throw;
  }
}

AudioEngine::~AudioEngine() { _close(); }

void AudioEngine::prepare_environment() { pulse_environment().reserve(); }

void AudioEngine::start_decoding_early(
    const std::filesystem::path& sound_dir,
    std::function<BankClip(const std::filesystem::path&)> decode) {
  if (g_early) return;
  // Empty until the engine takes over: a sound done before then is taken at its first call.
  auto on_decoded = std::make_shared<std::function<void()>>();
  auto mutex = std::make_shared<std::mutex>();
  g_early = EarlyDecoding{sound_dir, nullptr, on_decoded, mutex};
  try {
    g_early->loader = std::make_unique<BankLoader>(sound_paths(sound_dir), decode_threads(),
                                                   [on_decoded, mutex] {
                                                     std::lock_guard lock(*mutex);
                                                     if (*on_decoded) (*on_decoded)();
                                                   },
                                                   std::move(decode), after_menu_sounds());
  } catch (...) {
    g_early.reset();  // no threads: the engine decodes as usual
  }
}

void AudioEngine::_take_device() {
  _mixer_open = true;
  mixer().Mix_AllocateChannels(CHANNEL_COUNT);
  {
    std::lock_guard lock(g_finished_mutex);
    g_finished.reserve(4 * CHANNEL_COUNT);  // so that the callback need not allocate
  }
  mixer().Mix_ChannelFinished(on_channel_finished);
  mixer().Mix_SetPostMix(Probe::post_mix, _probe.get());
  mixer().Mix_MasterVolume(master_volume_steps(_master_volume));
  _device_id = find_mixer_device();
  _stall_watch.restart();
}

void AudioEngine::_start_device_job(bool close_first, bool open) {
  _job = std::make_shared<DeviceJob>();
  _job->listener = _device_listener;
  _job_thread = std::thread([job = _job, close_first, open] {
    if (close_first) close_session();
    const std::string error = open ? open_session() : std::string();
    // SDL's per-thread data (its error text) of a thread it did not make is freed only here.
    if (sdl_library_loaded()) sdl().SDL_TLSCleanup();
    std::lock_guard lock(job->mutex);
    job->done = true;
    job->opened = open && error.empty();
    job->error = error;
    job->ended.notify_all();
    // Under the lock: an engine that goes away clears the listener first.
    if (open && job->listener) job->listener();
  });
}

bool AudioEngine::_end_device_job(std::chrono::milliseconds patience) {
  if (!_job) return true;
  {
    std::unique_lock lock(_job->mutex);
    if (!_job->ended.wait_for(lock, patience, [this] { return _job->done; })) {
      _job->listener = nullptr;
      _job_thread.detach();
      return false;
    }
  }
  _job_thread.join();
  return true;
}

bool AudioEngine::device_busy() const {
  if (!_job) return false;
  std::lock_guard lock(_job->mutex);
  return !_job->done;
}

void AudioEngine::set_device_listener(std::function<void()> listener) {
  {
    std::lock_guard lock(_listener->mutex);
    _listener->call = listener;
  }
  _device_listener = std::move(listener);
  if (_job) {
    std::lock_guard lock(_job->mutex);
    _job->listener = _device_listener;
  }
}

void AudioEngine::_load_bank() {
  std::vector<std::filesystem::path> files;
  for (const SoundFile& row : SOUND_FILES) files.push_back(SOUND_DIR / row.file);
  // Several files at once (bank_decoder.h); the clips come back in table order.
  std::vector<BankClip> clips = decode_bank(files, decode_threads());
  for (std::size_t i = 0; i < SOUND_FILES.size(); ++i) {
    _buffers.emplace(std::string(SOUND_FILES[i].name), std::move(clips[i]));
  }
  _bank_ready = true;
}

void AudioEngine::_take_decoded() {
  if (!_loader) return;
  std::vector<std::string> arrived;
  for (BankLoader::Decoded& done : _loader->take_decoded()) {
    const std::string name(SOUND_FILES[done.index].name);
    if (done.error) {
      if (!_bank_failure) {
        _bank_failure = done.error;
        try {
          std::rethrow_exception(done.error);
        } catch (const std::exception& error) {
          _bank_error = error.what();
        }
      }
      _failed_sounds.insert(name);
      continue;
    }
    _buffers.emplace(name, std::move(done.clip));
    arrived.push_back(name);
  }
  if (_buffers.size() + _failed_sounds.size() == SOUND_FILES.size()) {
    _loader.reset();  // its helpers have ended: joined at once
    _bank_ready = true;
  }
  if (arrived.empty()) return;
  // Loops first, then the one-shots in the order they were asked for.
  for (const std::string& name : arrived) {
    if (const std::optional<LoopStart> loop = _loops.wanted(name)) _start_loops({*loop});
  }
  std::vector<WaitingShot> waiting = std::exchange(_waiting_shots, {});
  for (WaitingShot& shot : waiting) {
    const auto entry = _buffers.find(shot.name);
    if (entry != _buffers.end()) {
      _play_clip(entry->second, shot.pan, shot.gain, shot.rate);
    } else if (!_failed_sounds.contains(shot.name)) {
      _waiting_shots.push_back(std::move(shot));  // its sound is still being decoded
    }
  }
}

void AudioEngine::_leave_menu() {
  if (_loader) _loader->release_held();
}

void AudioEngine::wait_for_bank() {
  if (_loader) _loader->wait();
  _take_decoded();
}

void AudioEngine::_release_device() {
  if (_mixer_open) {
    mixer().Mix_HaltChannel(-1);
    _collect_finished();
    while (!_live_chunks.empty()) _free_chunk(_live_chunks.begin()->first);
    mixer().Mix_ChannelFinished(nullptr);
    mixer().Mix_SetPostMix(nullptr, nullptr);
    _mixer_open = false;
  }
  _device_id = 0;
  std::lock_guard lock(g_finished_mutex);
  g_finished.clear();
}

void AudioEngine::_close() {
  _loader.reset();  // the files under way are finished (a few milliseconds), no other begun
  // A job still under way owns the mixer: wait for it, but not forever.
  if (_job) {
    {
      std::lock_guard lock(_job->mutex);
      _job->listener = nullptr;
    }
    if (!_end_device_job(DEVICE_FAREWELL)) return;  // it keeps the mixer; the process ends
    if (_job->opened) _session_open = true;
    _job.reset();
  }
  _release_device();
  if (_session_open) {
    _start_device_job(true, false);
    if (!_end_device_job(DEVICE_FAREWELL)) return;
    _job.reset();
    _session_open = false;
  }
  if (mixer_library_loaded()) mixer().Mix_Quit();
  g_engine_exists = false;
}

// ---- Chunks ----

template <typename Fill>
Mix_Chunk* AudioEngine::_make_chunk(std::size_t samples, Fill fill) {
  if (samples == 0) return nullptr;
  auto data = std::make_unique_for_overwrite<std::int16_t[]>(samples);
  fill(data.get());
  Mix_Chunk* chunk = mixer().Mix_QuickLoad_RAW(
      reinterpret_cast<Uint8*>(data.get()), static_cast<Uint32>(samples * sizeof(std::int16_t)));
  if (chunk == nullptr) return nullptr;  // SDL out of memory: the sound is not played
  _live_chunks.emplace(chunk, std::move(data));
  return chunk;
}

Mix_Chunk* AudioEngine::_to_sound(const BankClip& clip) {
  if (clip.channels == 2 && !clip.samples.empty()) {
    // A stereo loop plays the bank's own samples (the mixer only reads a chunk, and the bank
    // outlives every chunk): no copy of seconds of sound at each start. Each sample is then
    // the decoded value itself where converting gave value * 32767 / 32768: at most one
    // 16-bit step apart (bank_clip.h).
    auto* bytes = reinterpret_cast<Uint8*>(const_cast<std::int16_t*>(clip.samples.data()));
    Mix_Chunk* chunk = mixer().Mix_QuickLoad_RAW(
        bytes, static_cast<Uint32>(clip.samples.size() * sizeof(std::int16_t)));
    if (chunk != nullptr) _live_chunks.emplace(chunk, nullptr);  // memory not ours to free
    return chunk;
  }
  return _make_chunk(2 * clip.frame_count(), [&clip](std::int16_t* out) { render_loop(clip, out); });
}

void AudioEngine::_free_chunk(Mix_Chunk* chunk) {
  const auto owned = _live_chunks.find(chunk);
  if (owned == _live_chunks.end()) return;
  mixer().Mix_FreeChunk(chunk);  // the sample memory is ours: freed just below, after the chunk
  _live_chunks.erase(owned);
}

void AudioEngine::_collect_finished() {
  std::vector<Mix_Chunk*> finished;
  {
    std::lock_guard lock(g_finished_mutex);
    if (g_finished.empty()) return;
    finished.assign(g_finished.begin(), g_finished.end());
    g_finished.clear();  // keeps its capacity: the callback rarely allocates
  }
  for (Mix_Chunk* chunk : finished) _free_chunk(chunk);
}

std::size_t AudioEngine::live_chunk_count() {
  _collect_finished();
  return _live_chunks.size();
}

void AudioEngine::_play_on_free_channel(Mix_Chunk* chunk) {
  if (chunk == nullptr) return;
  if (!_mixer_open) {
    _free_chunk(chunk);
    return;
  }
  int channel = -1;
  {
    DeviceLock lock(_device_id);
    channel = mixer().Mix_PlayChannel(-1, chunk, 0);  // the lowest idle channel, if any
    if (channel < 0) {
      // All busy: the one whose sound started first.
      const int oldest = mixer().Mix_GroupOldest(-1);
      if (oldest >= 0) channel = mixer().Mix_PlayChannel(oldest, chunk, 0);
    }
  }
  if (channel < 0) {
    _free_chunk(chunk);  // never handed to a channel
    return;
  }
  _last_channel = channel;
}

// ---- One-shots and tones ----

void AudioEngine::play_one_shot(const std::string& name, double pan, double gain, double rate) {
  _collect_finished();
  _take_decoded();
  // The mute is the ambience's and the music's alone: every sound of play still sounds.
  if (!_mixer_open) return;  // no device: nothing is played (nor kept for later)
  if (!playable_rate(rate)) return;  // no playback speed: nothing to play
  const auto entry = _buffers.find(name);
  if (entry != _buffers.end()) {
    _play_clip(entry->second, pan, gain, rate);
    return;
  }
  // A sound of the table still being decoded plays as soon as it is in; any other, never.
  const auto row =
      std::ranges::find_if(SOUND_FILES, [&name](const SoundFile& r) { return r.name == name; });
  if (row != SOUND_FILES.end() && _loader && !_failed_sounds.contains(name)) {
    _waiting_shots.push_back({name, pan, gain, rate});
    if (row->after_menu) _leave_menu();
  }
}

void AudioEngine::_play_clip(const BankClip& clip, double pan, double gain, double rate) {
  if (!_mixer_open) return;  // the device went away meanwhile: not kept for later
  const PanGains gains = pan_gains(pan, gain);
  _play_on_free_channel(_make_chunk(one_shot_sample_count(clip, rate), [&](std::int16_t* out) {
    render_one_shot(clip, rate, gains, out);
  }));
}

void AudioEngine::play_tone(const ToneParams& tone) {
  _collect_finished();
  if (!_mixer_open) return;
  if (!playable_tone(tone)) return;  // no length or no pitch: nothing to synthesise
  const std::size_t samples = 2 * tone_frame_count(tone.duration);
  _play_on_free_channel(
      _make_chunk(samples, [&tone](std::int16_t* out) { render_tone(tone, out); }));
}

// ---- Loops ----

void AudioEngine::_set_channel_level(int channel, double level) {
  if (!_mixer_open) return;
  DeviceLock lock(_device_id);
  if (mixer().Mix_Playing(channel) == 0) return;
  const Uint8 volume = loop_volume_steps(level);
  // Removed by the mixer when the channel finishes.
  mixer().Mix_SetPanning(channel, volume, volume);
}

void AudioEngine::_start_loops(const std::vector<LoopStart>& loops) {
  if (!_mixer_open) return;  // remembered by the caller; started when the device is back
  // Converting a loop takes milliseconds (seconds of sound): done before the lock.
  std::vector<std::pair<const LoopStart*, Mix_Chunk*>> ready;
  for (const LoopStart& loop : loops) {
    const auto entry = _buffers.find(std::string(loop.name));
    if (entry == _buffers.end()) continue;
    if (Mix_Chunk* chunk = _to_sound(entry->second)) ready.emplace_back(&loop, chunk);
  }
  std::vector<Mix_Chunk*> not_played;
  {
    // Every loop starts in the same buffer, each at its level from its first frame.
    DeviceLock lock(_device_id);
    for (const auto& [loop, chunk] : ready) {
      if (mixer().Mix_PlayChannel(loop->channel, chunk, -1) < 0) {
        not_played.push_back(chunk);
        continue;
      }
      _set_channel_level(loop->channel, loop->level);
    }
  }
  for (Mix_Chunk* chunk : not_played) _free_chunk(chunk);
  _collect_finished();  // whatever the loops cut off
}

void AudioEngine::_apply(const LoopChange& change) {
  if (_mixer_open) {
    for (const int channel : change.stop) mixer().Mix_HaltChannel(channel);
  }
  if (!change.start.empty()) _start_loops(change.start);
  if (change.level) _set_channel_level(change.level->channel, change.level->level);
}

void AudioEngine::start_ambience(bool rain) {
  _collect_finished();
  _leave_menu();
  _take_decoded();
  _apply(_loops.start_ambience(rain));
}

void AudioEngine::stop_ambience() {
  _apply(_loops.stop_ambience());
  _collect_finished();
}

void AudioEngine::set_wind_level(double speed_kmh) {
  _collect_finished();
  _take_decoded();
  _apply(_loops.set_wind_level(speed_kmh));
}

void AudioEngine::start_menu_music() {
  _collect_finished();
  _take_decoded();
  _apply(_loops.start_menu_music());
}

void AudioEngine::stop_menu_music() {
  _leave_menu();  // the menu's music ends as the player leaves it
  _apply(_loops.stop_menu_music());
  _collect_finished();
}

bool AudioEngine::toggle_mute() {
  _take_decoded();
  // Muting stops the ambience and the menu music only: one-shots and tones of play keep
  // sounding, so a hole can still be played by ear.
  _apply(_loops.toggle_mute());
  _collect_finished();
  return _loops.muted();
}

std::map<std::string, int> AudioEngine::ambience_channels() const {
  std::map<std::string, int> channels;
  for (const LoopStart& loop : _loops.running()) {
    if (loop.channel != MENU_MUSIC_CHANNEL) channels.emplace(loop.name, loop.channel);
  }
  return channels;
}

std::optional<int> AudioEngine::menu_music_channel() const {
  if (!_loops.menu_music()) return std::nullopt;
  return MENU_MUSIC_CHANNEL;
}

void AudioEngine::set_master_volume(double level) {
  _master_volume = master_level(level);
  if (_mixer_open) mixer().Mix_MasterVolume(master_volume_steps(_master_volume));
}

// ---- Losing and finding the output device ----

AudioEngine::OutputState AudioEngine::check_output(std::chrono::steady_clock::time_point now) {
  _take_decoded();
  if (_job) {
    if (device_busy()) return _still_lost(now);
    _end_device_job(std::chrono::milliseconds(0));
    const bool opened = _job->opened;
    if (!opened) _device_error = _job->error;
    _job.reset();
    if (opened) {
      _session_open = true;
      _take_device();
      _restore_loops();
      _lost_since.reset();
      const bool first = _never_opened;
      _never_opened = false;
      return first ? OutputState::opened : OutputState::reopened;
    }
    // Failed: tried again below, once RETRY_AFTER has passed since this attempt began.
  } else if (_mixer_open) {
    // Gone when SDL says so (a device whose id the engine could not learn is not asked), or
    // when the mixer has stopped handing it frames: some drivers never report a lost server.
    const bool reported_gone =
        _device_id != 0 && sdl().SDL_GetAudioDeviceStatus(_device_id) != SDL_AUDIO_PLAYING;
    const bool stalled = _stall_watch.stalled(output_frames(), now);
    if (!reported_gone && !stalled) return OutputState::playing;
    _lost_since = now;
    _loss_reported = false;
    _last_attempt.reset();
    _release_device();
  }
  if (!_lost_since) _lost_since = now;  // started without a device: counted from the first check
  if (!_last_attempt || now - *_last_attempt >= RETRY_AFTER || now < *_last_attempt) {
    _last_attempt = now;
    _start_device_job(_session_open, true);
    _session_open = false;
  }
  if (_never_opened && !_missing_reported && !_device_error.empty()) {
    _missing_reported = true;
    return OutputState::missing_at_start;
  }
  return _still_lost(now);
}

AudioEngine::OutputState AudioEngine::_still_lost(std::chrono::steady_clock::time_point now) {
  if (!_lost_since) _lost_since = now;
  const bool long_enough = now - *_lost_since >= LOST_NOTICE_AFTER;
  if (_never_opened) {
    // The start-up notice says it all, once: no separate notice of a loss.
    if (!_missing_reported && long_enough) {
      _missing_reported = true;
      return OutputState::missing_at_start;
    }
    return OutputState::lost;
  }
  if (!_loss_reported && long_enough) {
    _loss_reported = true;
    return OutputState::lost_for_long;
  }
  return OutputState::lost;
}

void AudioEngine::_restore_loops() { _start_loops(_loops.running()); }

// ---- Output probe ----

std::uint64_t AudioEngine::output_frames() const {
  return _probe->frames.load(std::memory_order_acquire);
}

std::uint64_t AudioEngine::watch_for_sound() {
  DeviceLock lock(_device_id);  // between two mixing passes
  const std::uint64_t from = _probe->frames.load(std::memory_order_relaxed);
  _probe->first_sound.store(NOT_YET, std::memory_order_relaxed);
  _probe->watch_from.store(from, std::memory_order_relaxed);
  return from;
}

std::chrono::nanoseconds AudioEngine::longest_device_lock() {
  return std::chrono::nanoseconds(g_longest_lock_ns.exchange(0, std::memory_order_relaxed));
}

std::optional<std::uint64_t> AudioEngine::first_sound_frame() const {
  const std::uint64_t frame = _probe->first_sound.load(std::memory_order_relaxed);
  if (frame == NOT_YET) return std::nullopt;
  return frame;
}

}  // namespace brivelo

// The game's one audio engine: opens the SDL2_mixer device (44100 Hz, signed 16-bit, stereo,
// 24 channels, the buffer and latency that device_request.h chooses for SDL's driver; the
// mixer is loaded when the device first opens, as mixer_library.h explains), keeps the
// fourteen recorded sounds decoded as 16-bit clips (bank_clip.h), plays one-shots and
// synthesised tones on the lowest idle channel (or takes over the channel whose sound started
// earliest), runs the ambience and menu-music loops on their fixed
// channels (0 wind, 1 birds, 2 menu music, 3 rain), holds the mute of those loops and the level
// of the whole mix as the mix's policy says (mixer_policy.h, shared with the browser), and brings
// the output back when the device goes away (check_output).
//
// Called only on the UI thread. The mixer plays the finished chunks on its own audio thread;
// its finished-callback only records a chunk as done, and the UI thread frees done chunks at its
// next call into the engine. Opening and closing the device can keep a caller waiting for half a
// minute (a sound server that accepts the connection and never links the stream), so after the
// first opening they run on a helper thread of their own, one at a time; while one runs the UI
// thread makes no SDL audio or mixer call at all, and the engine behaves as without a device.
// Only one engine may exist at a time (the mixer is process-wide).
#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "audio_engine/bank_clip.h"
#include "audio_engine/device_request.h"
#include "audio_engine/mixer_policy.h"
#include "audio_engine/output_watch.h"
#include "audio_engine/signal.h"
#include "audio_engine/sound_files.h"
#include "ports/audio_out.h"

struct Mix_Chunk;  // SDL_mixer's chunk: a block of device-format frames

namespace brivelo {

class BankLoader;

// The engine could not be built; the game cannot start without sound.
class AudioEngineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The audio device could not be opened (or not in the format the engine needs).
class AudioDeviceError : public AudioEngineError {
 public:
  using AudioEngineError::AudioEngineError;
};

// A sound file is missing, cannot be decoded, or holds no audio.
class SoundFileError : public AudioEngineError {
 public:
  using AudioEngineError::AudioEngineError;
};

class AudioEngine final : public AudioOut {
 public:
  // Mixing channels, and the fixed homes of the loops (channels are not reserved).
  static constexpr int CHANNEL_COUNT = 24;
  static constexpr int WIND_CHANNEL = brivelo::WIND_CHANNEL;
  static constexpr int BIRDS_CHANNEL = brivelo::BIRDS_CHANNEL;
  static constexpr int MENU_MUSIC_CHANNEL = brivelo::MENU_MUSIC_CHANNEL;
  static constexpr int RAIN_CHANNEL = brivelo::RAIN_CHANNEL;
  // Loop levels, linear 0..1.
  static constexpr double WIND_START_LEVEL = brivelo::WIND_START_LEVEL;
  static constexpr double BIRDS_LEVEL = brivelo::BIRDS_LEVEL;
  static constexpr double MENU_MUSIC_LEVEL = brivelo::MENU_MUSIC_LEVEL;
  static constexpr double RAIN_LEVEL = brivelo::RAIN_LEVEL;
  // Device buffer without a pulse server, frames (device_request.h has the one through it): a
  // sound starts with the next buffer, so half of it is the mean wait.
  static constexpr int BUFFER_FRAMES = DEVICE_BUFFER_FRAMES;

  // How the constructor gets the device.
  enum class DeviceStart {
    wait,           // opened before the constructor returns; no device is an AudioDeviceError
    in_background,  // opened on the helper thread: the constructor never waits for the sound
                    // server, and the engine runs without a device (as when one is lost) until
                    // check_output reports it opened; no device at all is no error. The bank
                    // is decoded in the background too (below).
  };
  // Opens the mixer as `start` says and decodes every sound of SOUND_FILES from `sound_dir` into
  // the bank, several files at once without any audio device (bank_decoder.h). Waiting for the
  // device, the bank is complete before the constructor returns. In the background, the
  // constructor returns at once; the files are decoded on helper threads, the menu music (the
  // longest) first, those played only once the menu is left (SoundFile::after_menu) from the
  // first call that stops the menu's music, starts the ambience or asks for one of them (their
  // starts checked meanwhile), and each sound joins the bank at the engine's next call once it
  // is done: a loop started before its sound is decoded starts then (if it is still wanted), and
  // a one-shot asked for meanwhile is played then, with its pan, gain and rate (bank_ready tells
  // when all are in); a file missing, out of bounds, undecodable or empty is then bank_failure.
  // Throws AudioDeviceError when waiting for a device that cannot be opened in the engine's
  // format, and, when waiting, SoundFileError naming the file when a sound is missing, out of
  // bounds, undecodable or empty; on failure nothing stays open (SDL audio is shut down again).
  // Makes room in the environment for the latency asked of a pulse server while the device
  // opens (device_request.h; empty and so ignored by libpulse at other times), unless the
  // player's environment sets it. Call from main before any other thread runs: adding a
  // variable reallocates the environment, which a thread reading it at that moment could not
  // survive; changing one later only swaps a pointer.
  static void prepare_environment();
  // Begins decoding the sounds of `sound_dir` now, on helper threads, for the engine that is
  // made later in the background with the same folder (it takes the decoding over; another
  // engine never sees it). Lets the decoding run beside the toolkit's own start. Call at most
  // once, on the thread that later makes the engine; a failure surfaces in that engine.
  // `decode` as for the constructor (tests mark what they decode).
  static void start_decoding_early(
      const std::filesystem::path& sound_dir,
      std::function<BankClip(const std::filesystem::path&)> decode = nullptr);
  // `decode` decodes one file in the background (tests hold it up); nullptr: decode_sound_file.
  explicit AudioEngine(const std::filesystem::path& sound_dir,
                       DeviceStart start = DeviceStart::wait,
                       std::function<BankClip(const std::filesystem::path&)> decode = nullptr);
  // Stops every channel, frees every chunk and closes the mixer. An opening or closing still
  // under way is given DEVICE_FAREWELL; one that takes longer (a sound server that never
  // answers) is left to end on its own with the process, and no other engine can be made.
  ~AudioEngine() override;
  static constexpr std::chrono::milliseconds DEVICE_FAREWELL{2000};
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;

  void play_one_shot(const std::string& name, double pan = 0.0, double gain = 1.0,
                     double rate = 1.0) override;
  void play_tone(const ToneParams& tone) override;

  void start_ambience(bool rain = false) override;
  void stop_ambience() override;
  void set_wind_level(double speed_kmh) override;
  void start_menu_music() override;
  void stop_menu_music() override;
  bool menu_music_playing() const override { return _loops.menu_music(); }
  bool toggle_mute() override;
  bool muted() const override { return _loops.muted(); }
  // Scales the whole mix by `level` (0..1, clamped), in 1/128 steps (the mixer's master
  // volume); kept across a reopening of the device.
  void set_master_volume(double level) override;
  double master_volume() const { return _master_volume; }

  // ---- Losing and finding the output device ----
  // What check_output found.
  enum class OutputState {
    playing,   // the device plays
    lost,      // the device is gone (first noticed now, or still gone); tried again meanwhile
    lost_for_long,  // still gone LOST_NOTICE_AFTER after it went: reported once per loss
    reopened,  // the device came back now: loops, levels, mute and master volume restored
    // Started in the background and the first opening failed (or still runs LOST_NOTICE_AFTER
    // after the first check): reported once; later checks keep trying as for a lost device.
    missing_at_start,
    opened,    // the first device opened now (started in the background): the loops asked
               // for meanwhile start, at their levels, under the mute and master volume
  };
  // How long the output may stay lost before the player is told (a restarting sound server
  // is usually back within a second or two).
  static constexpr std::chrono::milliseconds LOST_NOTICE_AFTER{3000};
  // Checks whether the device still plays (a sound server that died or restarted, a headset
  // unplugged): it has stopped when SDL says so, or when the mixer has handed it no frame for
  // OutputStallWatch::STALL_AFTER while SDL says it plays. Then closes it and opens the
  // default device again, restoring the running loops at their levels, the mute and the
  // master volume. While no device opens, each call tries again; the game goes on meanwhile
  // and sounds asked for are not played (loops started or stopped are remembered and
  // restored). Openings run on the helper thread: a call only starts one (at most one every
  // RETRY_AFTER, never two at once) or collects its result, so it never waits for the sound
  // server. `now` is any steady clock, for the LOST_NOTICE_AFTER delay, the retries and the
  // stall watch. Call it from the UI thread, at least twice a second.
  OutputState check_output(std::chrono::steady_clock::time_point now);
  static constexpr std::chrono::milliseconds RETRY_AFTER{300};
  // True while the device is open (false while it is lost and not yet reopened).
  bool output_open() const { return _mixer_open; }
  // True while an opening or closing of the device runs on the helper thread.
  bool device_busy() const;
  // Why the last opening failed, in the library's words; empty when none has failed yet.
  const std::string& device_error() const { return _device_error; }
  // Called on a helper thread whenever an opening has ended (opened or failed) or a sound has
  // been decoded, so that the caller can call check_output at once rather than at its next tick
  // (which starts the loops and one-shots waiting for that sound). It must only post a
  // message to the UI thread. Set from the UI thread; nullptr to stop.
  void set_device_listener(std::function<void()> listener);

  // ---- The bank decoded in the background ----
  // True once every sound is decoded and in the bank (at once when the engine waited).
  bool bank_ready() const { return _bank_ready; }
  // Waits until every sound is decoded and takes them into the bank, starting what waited for
  // them (as check_output would).
  void wait_for_bank();
  // Why a sound decoded in the background could not be: the first such failure, in the
  // decoder's words (that sound plays nothing); empty while none has failed.
  const std::string& bank_error() const { return _bank_error; }
  // The same failure as the SoundFileError the constructor would have thrown; null while none.
  std::exception_ptr bank_failure() const { return _bank_failure; }

  // ---- Read-only views of the bookkeeping ----
  const std::filesystem::path& sound_dir() const { return SOUND_DIR; }
  // The sounds decoded so far, by name.
  const std::map<std::string, BankClip>& buffers() const { return _buffers; }
  // The ambience's loops that run (or run silently, or wait for their sound or the device).
  std::map<std::string, int> ambience_channels() const;
  std::optional<int> menu_music_channel() const;
  bool rain_active() const { return _loops.rain(); }
  double last_wind_speed() const { return _loops.last_wind_speed(); }
  // Channel of the last one-shot or tone started, -1 when none was.
  int last_channel() const { return _last_channel; }

  // Chunks made and not yet freed (playing, or finished and not yet collected). Collects
  // finished chunks first, so it falls to zero once every channel has finished.
  std::size_t live_chunk_count();

  // ---- Output probe, for tests and the latency benchmark ----
  // Frames mixed since the engine opened the device (counted from just after the opening, so
  // the device may have played a few buffers of silence before the count starts); differences
  // of these positions are exact. Counting costs one addition per buffer.
  std::uint64_t output_frames() const;
  // Starts watching the output for sound (off until called): returns the output frame from
  // which it watches; first_sound_frame() then reports the first frame from there on that holds
  // a non-zero sample, or nothing while none has been mixed yet.
  std::uint64_t watch_for_sound();
  std::optional<std::uint64_t> first_sound_frame() const;
  // The longest time the engine held the device lock (no mixing pass can run meanwhile: a
  // hold longer than a buffer, 11.6 ms, is a dropout) since the last call; starts again at 0.
  static std::chrono::nanoseconds longest_device_lock();

 private:
  struct Probe;
  struct DeviceJob;

  // Gives the mixer to the UI thread after SDL audio and the mixer have been opened: channels,
  // callbacks, master volume, device id; the stall watch starts afresh.
  void _take_device();
  // Starts the helper thread: it closes the device first when `close_first`, then opens it
  // when `open`.
  void _start_device_job(bool close_first, bool open);
  // Waits up to `patience` for the job to end; when it has, joins it and returns true. When it
  // has not, the thread is left to end on its own and false is returned.
  bool _end_device_job(std::chrono::milliseconds patience);
  // Starts the running loops again on a device just opened.
  void _restore_loops();
  OutputState _still_lost(std::chrono::steady_clock::time_point now);
  void _load_bank();
  // Begins decoding the sounds that wait for the menu to be left (SoundFile::after_menu).
  void _leave_menu();
  // Takes the sounds decoded since the last call into the bank, then starts the loops that wait
  // for them and plays the one-shots asked for meanwhile.
  void _take_decoded();
  // Stops, starts and sets the loops as the mix's policy asked.
  void _apply(const LoopChange& change);
  // Renders and plays a one-shot of a decoded clip.
  void _play_clip(const BankClip& clip, double pan, double gain, double rate);
  // A new chunk of `samples` 16-bit values (2 per frame), filled by `fill`; owned by the engine.
  template <typename Fill>
  Mix_Chunk* _make_chunk(std::size_t samples, Fill fill);
  // The loop's clip as a new mixer chunk (for a stereo clip, over the bank's own samples).
  Mix_Chunk* _to_sound(const BankClip& clip);
  void _free_chunk(Mix_Chunk* chunk);
  // Frees every chunk the mixer has finished, been stopped on, or replaced.
  void _collect_finished();
  // Plays the chunk once on the lowest idle channel, or on the one playing longest.
  void _play_on_free_channel(Mix_Chunk* chunk);
  // Plays the loops, each looping forever on its channel at its level, all from the same
  // buffer. The chunks are made before the device lock is taken: the lock is held only to start
  // the channels and set their levels.
  void _start_loops(const std::vector<LoopStart>& loops);
  // Sets a playing channel's left and right level; an idle channel is left alone, so that no
  // level can carry over to the next sound played there.
  void _set_channel_level(int channel, double level);
  // Takes the mixer back from the UI thread: stops every channel and frees every chunk; the
  // bookkeeping stays, and SDL audio and the mixer stay open until a job closes them.
  void _release_device();
  void _close();

  const std::filesystem::path SOUND_DIR;
  // Which loops run, at what level, and their mute; kept while the device is lost.
  LoopMixer _loops;
  std::map<std::string, BankClip> _buffers;
  // Decoding in the background: the loader until every sound is taken, the one-shots asked
  // for before their sound was decoded, in order, and the first failure.
  std::unique_ptr<BankLoader> _loader;
  struct WaitingShot {
    std::string name;
    double pan, gain, rate;
  };
  std::vector<WaitingShot> _waiting_shots;
  std::set<std::string> _failed_sounds;
  bool _bank_ready = false;
  std::string _bank_error;
  std::exception_ptr _bank_failure;
  // The listener, shared with the loader's helpers (they may call it at any time).
  struct Listener;
  std::shared_ptr<Listener> _listener;
  double _master_volume = 1.0;
  // When the device was found gone, while it stays gone; whether the player has been told.
  std::optional<std::chrono::steady_clock::time_point> _lost_since;
  bool _loss_reported = false;
  OutputStallWatch _stall_watch;  // the mixer's frame count, between checks
  // Started in the background and no device has opened yet; whether the player has been told.
  bool _never_opened = false;
  bool _missing_reported = false;
  std::optional<std::chrono::steady_clock::time_point> _last_attempt;
  std::string _device_error;
  // The opening or closing running on the helper thread, if any (shared with that thread).
  std::shared_ptr<DeviceJob> _job;
  std::thread _job_thread;
  std::function<void()> _device_listener;
  int _last_channel = -1;

  // Sample memory of every chunk handed out, by chunk; freed with the chunk (none for a loop
  // that plays the bank's own samples).
  std::unordered_map<Mix_Chunk*, std::unique_ptr<std::int16_t[]>> _live_chunks;
  // SDL device id of the mixer's device, for locking it around multi-step changes; 0 if unknown.
  unsigned _device_id = 0;
  bool _session_open = false;  // SDL audio and the mixer are open (whoever holds them)
  bool _mixer_open = false;    // the UI thread holds the open mixer and may call it
  std::unique_ptr<Probe> _probe;
};

}  // namespace brivelo

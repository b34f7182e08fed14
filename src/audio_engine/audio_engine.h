// The game's one audio engine: opens the SDL2_mixer device (44100 Hz, signed 16-bit, stereo,
// 512-frame buffer, 24 channels), keeps the fourteen recorded sounds decoded as float stereo
// clips, plays one-shots and synthesised tones on the lowest idle channel (or takes over the
// channel whose sound started earliest), runs the ambience and menu-music loops on their fixed
// channels (0 wind, 1 birds, 2 menu music, 3 rain), holds the global mute and the level of the
// whole mix, and brings the output back when the device goes away (check_output).
//
// Called only on the UI thread. The mixer plays the finished chunks on its own audio thread;
// its finished-callback only records a chunk as done, and the UI thread frees done chunks at its
// next call into the engine. Only one engine may exist at a time (the mixer is process-wide).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "audio_engine/output_watch.h"
#include "audio_engine/signal.h"
#include "audio_engine/sound_files.h"
#include "ports/audio_out.h"

struct Mix_Chunk;  // SDL_mixer's chunk: a block of device-format frames

namespace brivelo {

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
  static constexpr int WIND_CHANNEL = 0;
  static constexpr int BIRDS_CHANNEL = 1;
  static constexpr int MENU_MUSIC_CHANNEL = 2;
  static constexpr int RAIN_CHANNEL = 3;
  // Loop levels, linear 0..1.
  static constexpr double WIND_START_LEVEL = 0.18;
  static constexpr double BIRDS_LEVEL = 0.22;
  static constexpr double MENU_MUSIC_LEVEL = 0.25;
  static constexpr double RAIN_LEVEL = 0.2;
  // Device buffer, frames (about 11.6 ms at 44100 Hz).
  static constexpr int BUFFER_FRAMES = 512;

  // Opens the mixer and decodes every sound of SOUND_FILES from `sound_dir` into the bank
  // (several files at once, one thread per core: bank_decoder.h; all done before it returns).
  // Throws AudioDeviceError when the device cannot be opened in the engine's format and
  // SoundFileError naming the file when a sound is missing, undecodable or empty; on failure
  // nothing stays open (SDL audio is shut down again).
  explicit AudioEngine(const std::filesystem::path& sound_dir);
  // Stops every channel, frees every chunk and closes the mixer.
  ~AudioEngine() override;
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
  bool menu_music_playing() const override { return _menu_music_playing; }
  bool toggle_mute() override;
  bool muted() const override { return _muted; }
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
  // restored). `now` is any steady clock, for the LOST_NOTICE_AFTER delay and the stall
  // watch. Call it from the UI thread, at least twice a second.
  OutputState check_output(std::chrono::steady_clock::time_point now);
  // True while the device is open (false while it is lost and not yet reopened).
  bool output_open() const { return _mixer_open; }

  // ---- Read-only views of the bookkeeping ----
  const std::filesystem::path& sound_dir() const { return SOUND_DIR; }
  const std::map<std::string, StereoClip>& buffers() const { return _buffers; }
  const std::map<std::string, int>& ambience_channels() const { return _ambience_channels; }
  std::optional<int> menu_music_channel() const { return _menu_music_channel; }
  bool rain_active() const { return _rain_active; }
  double last_wind_speed() const { return _last_wind_speed; }
  // Channel of the last one-shot or tone started, -1 when none was.
  int last_channel() const { return _last_channel; }

  // Chunks made and not yet freed (playing, or finished and not yet collected). Collects
  // finished chunks first, so it falls to zero once every channel has finished.
  std::size_t live_chunk_count();

  // ---- Output probe, for tests and the latency benchmark ----
  // Frames mixed since the engine opened the device (counted from just after the opening, so
  // the device may have played a few buffers of silence before the count starts); differences
  // of these positions are exact. Counting costs one addition per 512-frame buffer.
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

  void _open_device();
  void _load_bank();
  // A new chunk of `samples` 16-bit values (2 per frame), filled by `fill`; owned by the engine.
  template <typename Fill>
  Mix_Chunk* _make_chunk(std::size_t samples, Fill fill);
  // The clip as a new mixer chunk.
  Mix_Chunk* _to_sound(const StereoClip& clip);
  void _free_chunk(Mix_Chunk* chunk);
  // Frees every chunk the mixer has finished, been stopped on, or replaced.
  void _collect_finished();
  // Plays the chunk once on the lowest idle channel, or on the one playing longest.
  void _play_on_free_channel(Mix_Chunk* chunk);
  // One loop to start: the bank's clip `name` on `channel` at `level` (0..1).
  struct LoopStart {
    const char* name;
    int channel;
    double level;
  };
  // Plays the loops, each looping forever on its channel at its level (0 while muted), all from
  // the same buffer. The chunks are made before the device lock is taken: the lock is held only
  // to start the channels and set their levels.
  void _start_loops(std::initializer_list<LoopStart> loops);
  // Starts wind and birds (and rain when `rain`), the wind at `wind_level`, recording them.
  void _start_ambience_loops(bool rain, double wind_level);
  // Sets a playing channel's left and right level; an idle channel is left alone, so that no
  // level can carry over to the next sound played there.
  void _set_channel_level(int channel, double level);
  // Closes the mixer and SDL audio, freeing every chunk; the bookkeeping stays.
  void _close_device();
  // Opens the device again and restarts what the bookkeeping says runs. Throws AudioDeviceError
  // (with everything closed again) when no device opens.
  void _reopen_device();
  void _close();

  const std::filesystem::path SOUND_DIR;
  bool _muted = false;
  std::map<std::string, StereoClip> _buffers;
  std::map<std::string, int> _ambience_channels;
  double _last_wind_speed = 0.0;
  double _wind_level = WIND_START_LEVEL;  // the wind loop's current level while it runs
  double _master_volume = 1.0;
  // When the device was found gone, while it stays gone; whether the player has been told.
  std::optional<std::chrono::steady_clock::time_point> _lost_since;
  bool _loss_reported = false;
  OutputStallWatch _stall_watch;  // the mixer's frame count, between checks
  bool _rain_active = false;
  std::optional<int> _menu_music_channel;
  bool _menu_music_playing = false;
  int _last_channel = -1;

  // Sample memory of every chunk handed out, by chunk; freed with the chunk.
  std::unordered_map<Mix_Chunk*, std::unique_ptr<std::int16_t[]>> _live_chunks;
  // SDL device id of the mixer's device, for locking it around multi-step changes; 0 if unknown.
  unsigned _device_id = 0;
  bool _sdl_audio_started = false;
  bool _mixer_open = false;
  std::unique_ptr<Probe> _probe;
};

}  // namespace brivelo

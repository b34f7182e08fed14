// The game's one audio engine: opens the SDL2_mixer device (44100 Hz, signed 16-bit, stereo,
// 512-frame buffer, 24 channels), keeps the fourteen recorded sounds decoded as float stereo
// clips, plays one-shots and synthesised tones on the lowest idle channel (or takes over the
// channel whose sound started earliest), runs the ambience and menu-music loops on their fixed
// channels (0 wind, 1 birds, 2 menu music, 3 rain) and holds the global mute.
//
// Called only on the UI thread. The mixer plays the finished chunks on its own audio thread;
// its finished-callback only records a chunk as done, and the UI thread frees done chunks at its
// next call into the engine. Only one engine may exist at a time (the mixer is process-wide).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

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
  // Plays the bank's clip looping forever on `channel` at `level` (0 while muted).
  void _start_loop(const std::string& name, int channel, double level);
  // Sets a playing channel's left and right level; an idle channel is left alone, so that no
  // level can carry over to the next sound played there.
  void _set_channel_level(int channel, double level);
  void _close();

  const std::filesystem::path SOUND_DIR;
  bool _muted = false;
  std::map<std::string, StereoClip> _buffers;
  std::map<std::string, int> _ambience_channels;
  double _last_wind_speed = 0.0;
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

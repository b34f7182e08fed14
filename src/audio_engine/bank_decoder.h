// Decoding of the sound bank: every sound file into the 16-bit clip the bank keeps
// (bank_clip.h), in the device format (44100 Hz, stereo, a mono sound kept as one column),
// several files at once, without an audio device.
//
// The samples are the mixer's own: an MP3 is decoded by libmpg123 with the mixer's settings
// and converted by SDL's audio stream as the mixer's MP3 player converts it; a WAV file is read
// and converted by SDL as the mixer's loader does. No device is opened and the mixer is never
// entered, so nothing waits for a sound server or for SDL's audio thread. SDL itself is loaded
// by the first helper that converts (sdl_library.h): the menu music, in the device's format
// already, is decoded without it.
//
// decode_bank and BankLoader run helper threads that only decode; BankLoader hands the clips
// over as they are done (the audio engine takes them on the UI thread).
#pragma once

#include <cstddef>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "audio_engine/bank_clip.h"

namespace brivelo {

// The clips of `files`, in the order given, decoded on up to `threads` threads (at least one),
// largest file first. Throws SoundFileError for the first file, in the order given, that is
// missing, out of bounds (check_sound_file_bounds), cannot be decoded or holds no audio. Every
// file's bounds are checked before any is decoded.
std::vector<BankClip> decode_bank(const std::vector<std::filesystem::path>& files,
                                  unsigned threads);

// Decodes files on helper threads from construction on, largest first (the menu music, the
// longest sound, is begun at once), and hands each clip over when it is done. Only the first
// file is decoded at the priority the helpers start with; a helper lowers its own by
// DECODE_NICE_STEP before any other, so that on a busy machine they leave the cores to the
// window's thread, which is building the window meanwhile.
class BankLoader {
 public:
  struct Decoded {
    std::size_t index;         // in the files given
    BankClip clip;             // empty when `error` is set
    std::exception_ptr error;  // a SoundFileError: missing, out of bounds, undecodable, silent
  };
  // How one file is decoded: decode_sound_file unless a test holds it up.
  using Decode = std::function<BankClip(const std::filesystem::path&)>;
  // Starts `threads` helpers (at least one). `on_decoded` is called on a helper thread after
  // each file (it must only post a message); nullptr for none. `held`, empty or one flag per
  // file: the files whose decoding waits for release_held(); meanwhile, once the others are
  // done, the start of each is checked (check_sound_file_start), and one that fails is handed
  // over as done, with its error, at once (never decoded).
  BankLoader(std::vector<std::filesystem::path> files, unsigned threads,
             std::function<void()> on_decoded, Decode decode = nullptr,
             std::vector<bool> held = {});
  // Lets the files under way finish, begins no other, and joins the helpers.
  ~BankLoader();
  // Begins the held files on up to `threads` new helpers, largest first (on the calling thread
  // when no thread can be started); later calls do nothing. Called on the thread that made the
  // loader.
  void release_held();
  BankLoader(const BankLoader&) = delete;
  BankLoader& operator=(const BankLoader&) = delete;

  // The files done since the last call, in the order they were done. Any thread.
  std::vector<Decoded> take_decoded();
  // True once every file is done (taken or not).
  bool finished() const;
  // Waits until every file is done, the held ones released first.
  void wait();

 private:
  struct Job {
    std::size_t position;  // in _order
    bool check_only;       // a held file's start checked, not decoded
  };
  // Decodes and checks until nothing is left to claim; on_helper: a helper thread, whose
  // priority is lowered after the first file (never the caller's own).
  void _work(bool on_helper);
  void _start_helpers(std::size_t count);
  // The next file to decode, else the next held one to check, else none.
  std::optional<Job> _claim();
  void _finish(Decoded done);
  void _check_held(std::size_t position);

  const std::vector<std::filesystem::path> _files;
  const std::function<void()> _on_decoded;
  const Decode _decode;
  const unsigned _thread_count;
  std::vector<std::size_t> _order;  // indices: the files not held, then the held, each largest first
  mutable std::mutex _mutex;
  std::size_t _next = 0;   // guarded by _mutex
  std::size_t _limit = 0;  // guarded by _mutex: positions from here on wait for release_held
  std::size_t _held_from = 0;        // the first held position
  std::size_t _next_check = 0;       // guarded by _mutex: the next held position to check
  std::vector<bool> _failed_check;   // guarded by _mutex, by position: handed over, never decoded
  unsigned _running = 0;             // guarded by _mutex: helpers still working
  std::condition_variable _changed;
  std::vector<Decoded> _done;
  std::size_t _finished = 0;
  std::vector<std::jthread> _threads;  // last: joined first
};
// Nice steps below the game's own priority at which the helpers decode all but the first file
// (a thread at +10 gets about a tenth of a core that a thread at +0 also wants); never above
// MAX_NICE, the lowest priority there is.
inline constexpr int DECODE_NICE_STEP = 10;
inline constexpr int MAX_NICE = 19;

// Bounds on one sound file, so that a replaced or damaged file cannot hold up the start for
// long or fill the memory: the bank's longest loop lasts well under a minute and its largest
// file is about half a megabyte.
inline constexpr std::uintmax_t MAX_SOUND_FILE_BYTES = 16 * 1024 * 1024;  // 16 MiB
inline constexpr int MAX_SOUND_SECONDS = 120;

// Throws SoundFileError as decode_sound_file would when the file is out of bounds
// (check_sound_file_bounds) or its start cannot be decoded: an MP3 whose first frames libmpg123
// cannot read, a WAV file SDL cannot read, anything else. Decodes an MP3's first block only (a
// WAV file whole): quick, for a sound decoded later.
void check_sound_file_start(const std::filesystem::path& file);

// Throws SoundFileError naming the file when it is missing or not a regular file (a device such
// as /dev/urandom, a pipe, a folder: nothing of it is read), when it is larger than
// MAX_SOUND_FILE_BYTES (its size is read, not its contents), or when its header says it lasts longer than MAX_SOUND_SECONDS
// (MP3: libmpg123's length from the first frames and the file size; WAV: the data chunk's size
// over the byte rate). A file whose header says nothing passes; decoding then stops at the
// limit.
void check_sound_file_bounds(const std::filesystem::path& file);

// One file as the mixer decodes it into the device format: interleaved 16-bit stereo. Throws
// SoundFileError when it cannot be decoded (neither an MP3 nor a WAV file that SDL reads, a
// broken stream) or is longer than MAX_SOUND_SECONDS; bounds are not checked first.
std::vector<std::int16_t> decode_device_format(const std::filesystem::path& file);

// One file checked (check_sound_file_bounds), decoded and kept as the bank keeps it. Throws
// SoundFileError when it is out of bounds, cannot be decoded or holds no audio.
BankClip decode_sound_file(const std::filesystem::path& file);

// True when `file` is an MP3 that libmpg123 hands over as it is in the device format (16-bit
// stereo at 44100 Hz): any decoder of the same stream gives the bank's samples, unconverted.
bool decodes_unconverted(const std::filesystem::path& file);

// Threads decode_bank uses on this machine: one per core, at most MAX_DECODE_THREADS.
unsigned decode_threads();
inline constexpr unsigned MAX_DECODE_THREADS = 4;  // the bank has four long loops

}  // namespace brivelo

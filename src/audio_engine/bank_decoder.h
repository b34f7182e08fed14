// Decoding of the sound bank: every sound file into a float stereo clip (44100 Hz, each 16-bit
// sample / 32768), several files at once.
//
// Decoding is most of the game's start-up, and the mixer's own loader holds the audio device's
// lock for the whole of each decode, so loads through it never overlap. Stereo 44100 Hz MP3s
// (the loops and the applause: nearly all of the bank) are therefore decoded with libmpg123
// directly, the decoder the mixer itself uses for MP3 with the same settings, which gives the
// same samples without the lock. Every other file (mono, another rate, WAV) goes through the
// mixer's loader, one at a time, exactly as before.
//
// Called by the AudioEngine constructor on the UI thread, with the mixer open; decode_bank runs
// helper threads of its own, which only run libmpg123 (the mixer is entered from the calling
// thread alone), and joins them before it returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "audio_engine/signal.h"

namespace brivelo {

// The clips of `files`, in the order given, decoded on up to `threads` threads (at least one:
// the caller's), largest file first. Throws SoundFileError for the first file, in the order
// given, that is missing, out of bounds (check_sound_file_bounds), cannot be decoded or holds
// no audio. Every file's bounds are checked before any is decoded.
std::vector<StereoClip> decode_bank(const std::vector<std::filesystem::path>& files,
                                    unsigned threads);

// Bounds on one sound file, so that a replaced or damaged file cannot hold up the start for
// long or fill the memory: the bank's longest loop lasts well under a minute and its largest
// file is about half a megabyte.
inline constexpr std::uintmax_t MAX_SOUND_FILE_BYTES = 16 * 1024 * 1024;  // 16 MiB
inline constexpr int MAX_SOUND_SECONDS = 120;

// Throws SoundFileError naming the file when it is missing or not a regular file (a device such
// as /dev/urandom, a pipe, a folder: nothing of it is read), when it is larger than
// MAX_SOUND_FILE_BYTES (its size is read, not its contents), or when its header says it lasts longer than MAX_SOUND_SECONDS
// (MP3: libmpg123's length from the first frames and the file size; WAV: the data chunk's size
// over the byte rate). A file whose header says nothing passes; decoding then stops at the
// limit.
void check_sound_file_bounds(const std::filesystem::path& file);

// One file as the mixer decodes it into the device format, as a float clip. Throws
// SoundFileError when it is out of bounds, cannot be decoded or holds no audio.
StereoClip decode_sound_file(const std::filesystem::path& file);

// The file decoded by libmpg123 alone when it is an MP3 of 44100 Hz stereo (what the mixer
// would hand over unconverted); nothing for any other file, or when the decoder fails (the
// mixer then has the last word). Throws SoundFileError once it has decoded more than
// MAX_SOUND_SECONDS.
std::optional<StereoClip> decode_stereo_mp3(const std::filesystem::path& file);

// Threads decode_bank uses on this machine: one per core, at most MAX_DECODE_THREADS.
unsigned decode_threads();
inline constexpr unsigned MAX_DECODE_THREADS = 4;  // the bank has four long loops

}  // namespace brivelo

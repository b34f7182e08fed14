#include "audio_engine/bank_decoder.h"

#include <SDL2/SDL_mixer.h>
#include <mpg123.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <exception>
#include <memory>
#include <mutex>
#include <numeric>
#include <span>
#include <system_error>
#include <thread>

#include "audio_engine/audio_engine.h"

namespace brivelo {
namespace {

StereoClip decode_sound_file_unchecked(const std::filesystem::path& file);

// Samples decoded per libmpg123 call: 4096 frames, converted to float as they come.
constexpr std::size_t DECODE_BLOCK_SAMPLES = 8192;

// The mixer's loader is not safe to enter from two threads at once (it picks and loads its
// decoders before it takes the device lock).
std::mutex g_mixer_load_mutex;

struct ChunkDeleter {
  void operator()(Mix_Chunk* chunk) const { Mix_FreeChunk(chunk); }
};

struct Mpg123Deleter {
  void operator()(mpg123_handle* handle) const {
    mpg123_close(handle);
    mpg123_delete(handle);
  }
};

// The mixer takes a file for an MP3 when it starts with an ID3 tag or an MPEG audio frame
// header (sync bits, layer I-III); a WAV or anything else never reaches libmpg123.
bool looks_like_mp3(const std::filesystem::path& file) {
  std::array<unsigned char, 3> magic{};
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), std::fclose);
  if (!in || std::fread(magic.data(), 1, magic.size(), in.get()) != magic.size()) return false;
  if (magic[0] == 'I' && magic[1] == 'D' && magic[2] == '3') return true;
  return magic[0] == 0xFF && (magic[1] & 0xE6) == 0xE2;
}

// Appends the 16-bit samples (at most DECODE_BLOCK_SAMPLES) as floats, each / 32768 as
// to_stereo_float does; converted on the stack and copied in, so the vector's new room is never
// zero-filled first.
void append_as_float(std::span<const std::int16_t> samples, std::vector<float>& out) {
  std::array<float, DECODE_BLOCK_SAMPLES> converted;
  const std::size_t count = std::min(samples.size(), converted.size());
  for (std::size_t i = 0; i < count; ++i) converted[i] = static_cast<float>(samples[i]) / 32768.0f;
  out.insert(out.end(), converted.begin(), converted.begin() + static_cast<std::ptrdiff_t>(count));
}

constexpr std::size_t MAX_FRAMES = static_cast<std::size_t>(MAX_SOUND_SECONDS) * SAMPLE_RATE;

[[noreturn]] void too_long(const std::filesystem::path& file) {
  throw SoundFileError("sound file too long (more than " + std::to_string(MAX_SOUND_SECONDS) +
                       " s): " + file.string());
}

StereoClip checked(StereoClip clip, const std::filesystem::path& file) {
  if (clip.frame_count() == 0) throw SoundFileError("sound file holds no audio: " + file.string());
  if (clip.frame_count() > MAX_FRAMES) too_long(file);
  return clip;
}

std::uint32_t little_endian_32(const unsigned char* bytes) {
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// A RIFF WAVE file's length in seconds from its "fmt " byte rate and its "data" size; nothing
// when the file is not one or its header is incomplete.
std::optional<double> wav_seconds(const std::filesystem::path& file) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), std::fclose);
  if (!in) return std::nullopt;
  unsigned char riff[12];
  if (std::fread(riff, 1, sizeof riff, in.get()) != sizeof riff ||
      std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
    return std::nullopt;
  }
  std::uint32_t byte_rate = 0;
  constexpr int MAX_CHUNKS = 64;  // a header never has this many; a hostile file stops here
  for (int chunk = 0; chunk < MAX_CHUNKS; ++chunk) {
    unsigned char head[8];
    if (std::fread(head, 1, sizeof head, in.get()) != sizeof head) return std::nullopt;
    const std::uint32_t size = little_endian_32(head + 4);
    if (std::memcmp(head, "fmt ", 4) == 0 && size >= 16) {
      unsigned char format[16];
      if (std::fread(format, 1, sizeof format, in.get()) != sizeof format) return std::nullopt;
      byte_rate = little_endian_32(format + 8);
      if (std::fseek(in.get(), static_cast<long>(size - 16 + (size & 1)), SEEK_CUR) != 0) {
        return std::nullopt;
      }
    } else if (std::memcmp(head, "data", 4) == 0) {
      if (byte_rate == 0) return std::nullopt;
      return static_cast<double>(size) / byte_rate;
    } else if (std::fseek(in.get(), static_cast<long>(size + (size & 1)), SEEK_CUR) != 0) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// An MP3 file's length in seconds as libmpg123 tells it after reading the first frames: exact
// with a LAME/Xing tag, else estimated from the file size and the first frame's bit rate.
std::optional<double> mp3_seconds(const std::filesystem::path& file) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { mpg123_init(); });  // a no-op since libmpg123 1.27
  int error = MPG123_OK;
  std::unique_ptr<mpg123_handle, Mpg123Deleter> handle(mpg123_new(nullptr, &error));
  if (!handle) return std::nullopt;
  mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  if (mpg123_open(handle.get(), file.c_str()) != MPG123_OK) return std::nullopt;
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  if (mpg123_getformat(handle.get(), &rate, &channels, &encoding) != MPG123_OK || rate <= 0) {
    return std::nullopt;
  }
  const off_t frames = mpg123_length(handle.get());
  if (frames <= 0) return std::nullopt;
  return static_cast<double>(frames) / static_cast<double>(rate);
}

// The file through the mixer's loader, into the device format (44100 Hz, signed 16-bit, stereo).
StereoClip decode_with_mixer(const std::filesystem::path& file) {
  std::lock_guard lock(g_mixer_load_mutex);
  std::unique_ptr<Mix_Chunk, ChunkDeleter> decoded(Mix_LoadWAV(file.c_str()));
  if (!decoded) {
    throw SoundFileError("cannot decode sound file " + file.string() + ": " + Mix_GetError());
  }
  const std::size_t samples = decoded->alen / sizeof(std::int16_t) / 2 * 2;
  return checked(to_stereo_float({reinterpret_cast<const std::int16_t*>(decoded->abuf), samples}, 2),
                 file);
}

}  // namespace

unsigned decode_threads() {
  return std::clamp(std::thread::hardware_concurrency(), 1U, MAX_DECODE_THREADS);
}

std::optional<StereoClip> decode_stereo_mp3(const std::filesystem::path& file) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { mpg123_init(); });  // a no-op since libmpg123 1.27
  if (!looks_like_mp3(file)) return std::nullopt;
  int error = MPG123_OK;
  std::unique_ptr<mpg123_handle, Mpg123Deleter> handle(mpg123_new(nullptr, &error));
  if (!handle) return std::nullopt;
  // The mixer's choice: every rate, channel count and encoding allowed, so libmpg123 decodes
  // in the file's own format.
  mpg123_format_none(handle.get());
  const long* rates = nullptr;
  std::size_t rate_count = 0;
  mpg123_rates(&rates, &rate_count);
  for (std::size_t i = 0; i < rate_count; ++i) {
    mpg123_format(handle.get(), rates[i], MPG123_MONO | MPG123_STEREO,
                  MPG123_ENC_SIGNED_8 | MPG123_ENC_UNSIGNED_8 | MPG123_ENC_SIGNED_16 |
                      MPG123_ENC_UNSIGNED_16 | MPG123_ENC_SIGNED_32 | MPG123_ENC_FLOAT_32);
  }
  mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);  // no notes on stderr
  if (mpg123_open(handle.get(), file.c_str()) != MPG123_OK) return std::nullopt;
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  if (mpg123_getformat(handle.get(), &rate, &channels, &encoding) != MPG123_OK ||
      rate != SAMPLE_RATE || channels != 2 || encoding != MPG123_ENC_SIGNED_16) {
    return std::nullopt;  // the mixer would convert it: let it
  }
  StereoClip clip;
  if (const off_t frames = mpg123_length(handle.get()); frames > 0) {
    clip.samples.reserve(2 * std::min(static_cast<std::size_t>(frames), MAX_FRAMES + 1));
  }
  std::array<std::int16_t, DECODE_BLOCK_SAMPLES> block;
  while (true) {
    std::size_t got = 0;
    const int result = mpg123_read(handle.get(), reinterpret_cast<unsigned char*>(block.data()),
                                   sizeof block, &got);
    append_as_float(std::span(block).first(got / sizeof(std::int16_t)), clip.samples);
    if (clip.frame_count() > MAX_FRAMES) too_long(file);  // a header that understated it
    if (result == MPG123_DONE) break;
    if (result != MPG123_OK) return std::nullopt;  // a format change or a broken stream
  }
  clip.samples.resize(clip.frame_count() * 2);  // whole frames only
  return clip;
}

void check_sound_file_bounds(const std::filesystem::path& file) {
  // Only a regular file has a size that bounds what reading it gives: a device (a link to
  // /dev/urandom or /dev/zero), a pipe or a folder is refused before a byte of it is read.
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) {
    if (!std::filesystem::exists(file, error)) throw SoundFileError("sound file missing: " + file.string());
    throw SoundFileError("sound file is not a regular file: " + file.string());
  }
  const std::uintmax_t bytes = std::filesystem::file_size(file, error);
  if (error) throw SoundFileError("sound file cannot be read (" + error.message() + "): " + file.string());
  if (bytes > MAX_SOUND_FILE_BYTES) {
    throw SoundFileError("sound file too large (" + std::to_string(bytes) +
                         " bytes, more than 16 MiB): " + file.string());
  }
  std::optional<double> seconds = looks_like_mp3(file) ? mp3_seconds(file) : wav_seconds(file);
  if (seconds && *seconds > MAX_SOUND_SECONDS) too_long(file);
}

namespace {

StereoClip decode_sound_file_unchecked(const std::filesystem::path& file) {
  if (auto clip = decode_stereo_mp3(file)) return checked(std::move(*clip), file);
  return decode_with_mixer(file);
}

}  // namespace

StereoClip decode_sound_file(const std::filesystem::path& file) {
  check_sound_file_bounds(file);
  if (auto clip = decode_stereo_mp3(file)) return checked(std::move(*clip), file);
  return decode_with_mixer(file);
}

std::vector<StereoClip> decode_bank(const std::vector<std::filesystem::path>& files,
                                    unsigned threads) {
  for (const auto& file : files) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
      throw SoundFileError("sound file missing: " + file.string());
    }
    check_sound_file_bounds(file);
  }
  // Largest first, so that the long loops spread over the threads and the short files fill in.
  std::vector<std::size_t> order(files.size());
  std::iota(order.begin(), order.end(), 0);
  std::vector<std::uintmax_t> sizes(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::error_code error;
    sizes[i] = std::filesystem::file_size(files[i], error);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });

  std::vector<StereoClip> clips(files.size());
  std::vector<std::exception_ptr> errors(files.size());
  // Helper threads only run libmpg123; a file it does not take waits for this thread, the only
  // one that enters the mixer.
  std::mutex left_mutex;
  std::vector<std::size_t> left_for_the_mixer;
  std::atomic<std::size_t> next{0};
  const auto work = [&](bool helper) {
    for (std::size_t k; (k = next.fetch_add(1)) < order.size();) {
      const std::size_t i = order[k];
      try {
        if (!helper) {
          clips[i] = decode_sound_file_unchecked(files[i]);
        } else if (auto clip = decode_stereo_mp3(files[i])) {
          clips[i] = checked(std::move(*clip), files[i]);
        } else {
          std::lock_guard lock(left_mutex);
          left_for_the_mixer.push_back(i);
        }
      } catch (...) {
        errors[i] = std::current_exception();
      }
    }
  };
  std::vector<std::jthread> helpers;
  for (unsigned t = 1; t < std::max(threads, 1U) && t < files.size(); ++t) {
    try {
      helpers.emplace_back(work, true);
    } catch (const std::system_error&) {
      break;  // no more threads: the ones running (and this one) do the rest
    }
  }
  work(false);
  helpers.clear();  // joins
  for (const std::size_t i : left_for_the_mixer) {
    try {
      clips[i] = decode_with_mixer(files[i]);
    } catch (...) {
      errors[i] = std::current_exception();
    }
  }
  for (const auto& error : errors) {
    if (error) std::rethrow_exception(error);
  }
  return clips;
}

}  // namespace brivelo

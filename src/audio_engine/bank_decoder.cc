#include "audio_engine/bank_decoder.h"

#include <SDL2/SDL.h>
#include <malloc.h>
#include <mpg123.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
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
#include <utility>

#include "audio_engine/audio_engine.h"
#include "audio_engine/sdl_library.h"

namespace brivelo {
namespace {

// Bytes libmpg123 decodes per call.
constexpr std::size_t DECODE_BLOCK_BYTES = 16384;
// A sound that libmpg123 gives in the device format is decoded in parts of at least this many
// frames (10 s) at once, at most MAX_PARTS: the menu music, the first sound the player hears and
// the longest, is in the bank in about a quarter of the time (under 10 ms instead of 30 on this
// machine's cores), each ambience in about half.
constexpr std::size_t PART_MIN_FRAMES = 10 * SAMPLE_RATE;
constexpr std::size_t MAX_PARTS = 4;
// MPEG frames libmpg123 decodes and throws away before the frame it seeks to, so that the bit
// reservoir (up to 511 bytes back: five frames of 104 bytes at 32 kbit/s), the previous frame's
// overlap and the synthesis filter's history are those of a decoding from the start, and every
// sample from there on is the same.
constexpr long SEEK_PREFRAMES = 8;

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

constexpr std::size_t MAX_FRAMES = static_cast<std::size_t>(MAX_SOUND_SECONDS) * SAMPLE_RATE;

[[noreturn]] void too_long(const std::filesystem::path& file) {
  throw SoundFileError("sound file too long (more than " + std::to_string(MAX_SOUND_SECONDS) +
                       " s): " + file.string());
}

BankClip checked(BankClip clip, const std::filesystem::path& file) {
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

[[noreturn]] void undecodable(const std::filesystem::path& file, const std::string& why) {
  throw SoundFileError("cannot decode sound file " + file.string() + ": " + why);
}

// libmpg123's output encoding as SDL's audio format (the mixer's own mapping); 0 for none.
SDL_AudioFormat sdl_format(int encoding) {
  switch (encoding) {
    case MPG123_ENC_SIGNED_8: return AUDIO_S8;
    case MPG123_ENC_UNSIGNED_8: return AUDIO_U8;
    case MPG123_ENC_SIGNED_16: return AUDIO_S16SYS;
    case MPG123_ENC_UNSIGNED_16: return AUDIO_U16SYS;
    case MPG123_ENC_SIGNED_32: return AUDIO_S32SYS;
    case MPG123_ENC_FLOAT_32: return AUDIO_F32SYS;
    default: return 0;
  }
}

// SDL, for a conversion of `file`: loaded by the first helper that needs it (sdl_library.h says
// why not before), its converters picked then, once, before any other helper can race for them.
const SdlLibrary& converter_for(const std::filesystem::path& file) {
  std::string error;
  const SdlLibrary* loaded = load_sdl_library(error);
  if (loaded == nullptr) undecodable(file, error);
  static std::once_flag chosen;
  std::call_once(chosen, [loaded] {
    SDL_AudioCVT warm_up;
    loaded->SDL_BuildAudioCVT(&warm_up, AUDIO_S16SYS, 1, SAMPLE_RATE, AUDIO_S16SYS, 2, SAMPLE_RATE);
  });
  return *loaded;
}

struct StreamDeleter {
  const SdlLibrary* sdl;
  void operator()(SDL_AudioStream* stream) const { sdl->SDL_FreeAudioStream(stream); }
};

// Converts decoded audio into the device format (44100 Hz, signed 16-bit, stereo) through
// SDL's audio stream, as the mixer's MP3 player does; passes it through when it is already in
// that format. Collects the result, at most MAX_FRAMES + 1 frames.
class DeviceFormat {
 public:
  // `frames`: how many the file is expected to give, if known (room is kept for them).
  DeviceFormat(const std::filesystem::path& file, SDL_AudioFormat format, int channels, long rate,
               off_t frames)
      : _file(file) {
    if (frames > 0 && rate > 0) {
      const double out_frames = static_cast<double>(frames) * SAMPLE_RATE / static_cast<double>(rate);
      _samples.reserve(2 * std::min<std::size_t>(static_cast<std::size_t>(out_frames) + 1, MAX_FRAMES + 1));
    }
    if (format == AUDIO_S16SYS && channels == 2 && rate == SAMPLE_RATE) return;
    _sdl = &converter_for(file);
    _stream = {_sdl->SDL_NewAudioStream(format, static_cast<Uint8>(channels),
                                        static_cast<int>(rate), AUDIO_S16SYS, 2, SAMPLE_RATE),
               StreamDeleter{_sdl}};
    if (!_stream) undecodable(file, _sdl->SDL_GetError());
  }
  void put(const unsigned char* bytes, std::size_t count) {
    if (!_stream) {
      append(bytes, count);
      return;
    }
    if (_sdl->SDL_AudioStreamPut(_stream.get(), bytes, static_cast<int>(count)) != 0) {
      undecodable(_file, _sdl->SDL_GetError());
    }
    drain();
  }
  std::vector<std::int16_t> finish() {
    if (_stream) {
      _sdl->SDL_AudioStreamFlush(_stream.get());
      drain();
    }
    _samples.resize(_samples.size() / 2 * 2);  // whole frames only
    return std::move(_samples);
  }

 private:
  void append(const unsigned char* bytes, std::size_t count) {
    const std::size_t old = _samples.size();
    _samples.resize(old + count / sizeof(std::int16_t));
    std::memcpy(_samples.data() + old, bytes, count / sizeof(std::int16_t) * sizeof(std::int16_t));
    if (_samples.size() / 2 > MAX_FRAMES) too_long(_file);  // a header that understated it
  }
  void drain() {
    std::array<unsigned char, DECODE_BLOCK_BYTES> out;
    while (true) {
      const int got =
          _sdl->SDL_AudioStreamGet(_stream.get(), out.data(), static_cast<int>(out.size()));
      if (got < 0) undecodable(_file, _sdl->SDL_GetError());
      if (got == 0) return;
      append(out.data(), static_cast<std::size_t>(got));
    }
  }

  const std::filesystem::path& _file;
  const SdlLibrary* _sdl = nullptr;  // set when a stream converts
  std::unique_ptr<SDL_AudioStream, StreamDeleter> _stream;
  std::vector<std::int16_t> _samples;
};

// An MP3 opened as the mixer's player opens it: every rate, channel count and encoding allowed,
// so that libmpg123 picks the file's own format. Null when the file is not an MP3 or libmpg123
// cannot read its first frame; rate, channels and encoding are then the format it picked.
std::unique_ptr<mpg123_handle, Mpg123Deleter> open_mp3(const std::filesystem::path& file, long& rate,
                                                       int& channels, int& encoding) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { mpg123_init(); });  // a no-op since libmpg123 1.27
  if (!looks_like_mp3(file)) return nullptr;
  int error = MPG123_OK;
  std::unique_ptr<mpg123_handle, Mpg123Deleter> handle(mpg123_new(nullptr, &error));
  if (!handle) undecodable(file, mpg123_plain_strerror(error));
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
  mpg123_param(handle.get(), MPG123_PREFRAMES, SEEK_PREFRAMES, 0.0);
  if (mpg123_open(handle.get(), file.c_str()) != MPG123_OK) return nullptr;
  if (mpg123_getformat(handle.get(), &rate, &channels, &encoding) != MPG123_OK ||
      sdl_format(encoding) == 0) {
    return nullptr;
  }
  return handle;
}

bool in_device_format(long rate, int channels, int encoding) {
  return rate == SAMPLE_RATE && channels == 2 && encoding == MPG123_ENC_SIGNED_16;
}

constexpr std::size_t FRAME_BYTES = 2 * sizeof(std::int16_t);  // one stereo frame

// Decodes the stereo frames libmpg123 gives from where it stands straight into `out`, `limit`
// at most; returns how many it wrote (fewer when the stream ends first).
std::size_t read_into(mpg123_handle* handle, const std::filesystem::path& file, std::int16_t* out,
                      std::size_t limit) {
  auto* bytes = reinterpret_cast<unsigned char*>(out);
  std::size_t done = 0;
  while (done < limit * FRAME_BYTES) {
    std::size_t got = 0;
    const int result = mpg123_read(handle, bytes + done, limit * FRAME_BYTES - done, &got);
    done += got;
    if (result == MPG123_DONE) break;
    if (result != MPG123_OK) undecodable(file, mpg123_plain_strerror(result));
  }
  return done / FRAME_BYTES;
}

// True when the stream carries its encoder's delay (the LAME tag, with the Xing frame count):
// libmpg123's length is then exact, not guessed from the file size.
bool length_is_exact(mpg123_handle* handle) {
  long delay = -1;
  return mpg123_getstate(handle, MPG123_ENC_DELAY, &delay, nullptr) == MPG123_OK && delay >= 0;
}

// Reads frames [from, to) of an MP3 that libmpg123 gives in the device format straight into
// `out` from a handle of its own, seeked to `from`; true when it gave exactly those (and, when
// `last`, nothing after them).
bool read_part(const std::filesystem::path& file, std::size_t from, std::size_t to, bool last,
               std::int16_t* out) {
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  auto handle = open_mp3(file, rate, channels, encoding);
  if (!handle || !in_device_format(rate, channels, encoding) ||
      mpg123_seek(handle.get(), static_cast<off_t>(from), SEEK_SET) != static_cast<off_t>(from)) {
    return false;
  }
  if (read_into(handle.get(), file, out, to - from) != to - from) return false;
  std::array<std::int16_t, 2> after{};
  return !last || read_into(handle.get(), file, after.data(), 1) == 0;
}

// The whole of an MP3 of exactly `frames` frames in the device format, decoded in `parts` parts
// (at least two) at once straight into the one buffer the bank keeps: the first from `handle`
// on this thread, each other on a thread of its own. Nothing when the parts cannot be had (no
// thread, no exact seek, a stream of another length), so that the caller decodes it whole.
std::optional<std::vector<std::int16_t>> decode_in_parts(mpg123_handle* handle,
                                                         const std::filesystem::path& file,
                                                         std::size_t frames, std::size_t parts) {
  auto bound = [&](std::size_t part) { return frames * part / parts; };
  std::vector<std::int16_t> samples(2 * frames);
  std::vector<char> whole(parts, 0);  // per part: it gave exactly its frames
  std::vector<std::exception_ptr> errors(parts);
  std::vector<std::jthread> helpers;  // after what they write: joined first, even on a throw
  try {
    for (std::size_t part = 1; part < parts; ++part) {
      helpers.emplace_back([&, part] {
        try {
          whole[part] = read_part(file, bound(part), bound(part + 1), part + 1 == parts,
                                  samples.data() + 2 * bound(part));
        } catch (...) {
          errors[part] = std::current_exception();
        }
      });
    }
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  whole[0] = read_into(handle, file, samples.data(), bound(1)) == bound(1);
  helpers.clear();
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
  if (std::find(whole.begin(), whole.end(), 0) != whole.end()) return std::nullopt;
  return samples;
}

// An MP3 as the mixer's player decodes it: libmpg123 in the file's own format, then SDL's
// conversion into the device format. Nothing when the file is not an MP3 or libmpg123 cannot
// read its first frame.
std::optional<std::vector<std::int16_t>> decode_mp3(const std::filesystem::path& file) {
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  std::unique_ptr<mpg123_handle, Mpg123Deleter> handle = open_mp3(file, rate, channels, encoding);
  if (!handle) return std::nullopt;
  const off_t frames = mpg123_length(handle.get());
  if (in_device_format(rate, channels, encoding) && length_is_exact(handle.get()) &&
      frames > 0 && static_cast<std::size_t>(frames) >= 2 * PART_MIN_FRAMES &&
      static_cast<std::size_t>(frames) <= MAX_FRAMES) {
    const auto size = static_cast<std::size_t>(frames);
    const std::size_t parts = std::min(size / PART_MIN_FRAMES, MAX_PARTS);
    if (auto samples = decode_in_parts(handle.get(), file, size, parts)) return samples;
    handle = open_mp3(file, rate, channels, encoding);  // decoded whole after all, from the start
    if (!handle) return std::nullopt;
  }
  DeviceFormat converted(file, sdl_format(encoding), channels, rate, mpg123_length(handle.get()));
  std::array<unsigned char, DECODE_BLOCK_BYTES> block;
  const std::size_t read_bytes = block.size();
  while (true) {
    std::size_t got = 0;
    const int result = mpg123_read(handle.get(), block.data(), read_bytes, &got);
    converted.put(block.data(), got);
    if (result == MPG123_DONE) break;
    if (result != MPG123_OK) undecodable(file, mpg123_plain_strerror(result));
  }
  return converted.finish();
}

// A RIFF WAVE file as the mixer's loader converts it: SDL's WAV reader, then SDL's converter.
// Nothing when SDL cannot read it as a WAV file.
std::optional<std::vector<std::int16_t>> decode_wav(const std::filesystem::path& file) {
  const SdlLibrary& sdl = converter_for(file);
  SDL_AudioSpec spec{};
  Uint8* buffer = nullptr;
  Uint32 length = 0;
  if (sdl.SDL_LoadWAV_RW(sdl.SDL_RWFromFile(file.c_str(), "rb"), 1, &spec, &buffer, &length) ==
      nullptr) {
    return std::nullopt;
  }
  std::unique_ptr<Uint8, void (*)(Uint8*)> wav(buffer, sdl.SDL_FreeWAV);
  SDL_AudioCVT cvt;
  if (sdl.SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS, 2,
                            SAMPLE_RATE) < 0) {
    undecodable(file, sdl.SDL_GetError());
  }
  const Uint32 frame_bytes = (SDL_AUDIO_BITSIZE(spec.format) / 8) * spec.channels;
  cvt.len = static_cast<int>(frame_bytes == 0 ? 0 : length / frame_bytes * frame_bytes);
  std::vector<Uint8> work(static_cast<std::size_t>(cvt.len) * static_cast<std::size_t>(cvt.len_mult));
  std::memcpy(work.data(), buffer, static_cast<std::size_t>(cvt.len));
  cvt.buf = work.data();
  if (cvt.needed != 0 && sdl.SDL_ConvertAudio(&cvt) != 0) undecodable(file, sdl.SDL_GetError());
  const std::size_t bytes = cvt.needed != 0 ? static_cast<std::size_t>(cvt.len_cvt)
                                            : static_cast<std::size_t>(cvt.len);
  std::vector<std::int16_t> samples(bytes / (2 * sizeof(std::int16_t)) * 2);
  std::memcpy(samples.data(), work.data(), samples.size() * sizeof(std::int16_t));
  return samples;
}

}  // namespace

bool decodes_unconverted(const std::filesystem::path& file) {
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  return open_mp3(file, rate, channels, encoding) != nullptr &&
         in_device_format(rate, channels, encoding);
}

unsigned decode_threads() {
  return std::clamp(std::thread::hardware_concurrency(), 1U, MAX_DECODE_THREADS);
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

void check_sound_file_start(const std::filesystem::path& file) {
  check_sound_file_bounds(file);
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  if (auto handle = open_mp3(file, rate, channels, encoding)) {
    std::array<unsigned char, DECODE_BLOCK_BYTES> block;
    std::size_t got = 0;
    const int result = mpg123_read(handle.get(), block.data(), block.size(), &got);
    if (result != MPG123_OK && result != MPG123_DONE) undecodable(file, mpg123_plain_strerror(result));
    if (got == 0) throw SoundFileError("sound file holds no audio: " + file.string());
    return;
  }
  if (auto samples = decode_wav(file)) {
    if (samples->empty()) throw SoundFileError("sound file holds no audio: " + file.string());
    return;
  }
  undecodable(file, "neither an MP3 nor a WAV file");
}

std::vector<std::int16_t> decode_device_format(const std::filesystem::path& file) {
  if (auto samples = decode_mp3(file)) return std::move(*samples);
  if (auto samples = decode_wav(file)) return std::move(*samples);
  undecodable(file, "neither an MP3 nor a WAV file");
}

BankClip decode_sound_file(const std::filesystem::path& file) {
  check_sound_file_bounds(file);
  return checked(bank_clip_from_stereo(decode_device_format(file)), file);
}

// ---- BankLoader ----

BankLoader::BankLoader(std::vector<std::filesystem::path> files, unsigned threads,
                       std::function<void()> on_decoded, Decode decode, std::vector<bool> held)
    : _files(std::move(files)),
      _on_decoded(std::move(on_decoded)),
      _decode(decode ? std::move(decode) : Decode(decode_sound_file)),
      _thread_count(std::max(threads, 1U)) {
  held.resize(_files.size(), false);
  // Largest first, so that the long loops spread over the threads and the short files fill in;
  // the held files after all the others.
  _order.resize(_files.size());
  std::iota(_order.begin(), _order.end(), 0);
  std::vector<std::uintmax_t> sizes(_files.size());
  for (std::size_t i = 0; i < _files.size(); ++i) {
    std::error_code error;
    sizes[i] = std::filesystem::file_size(_files[i], error);
  }
  std::stable_sort(_order.begin(), _order.end(), [&](std::size_t a, std::size_t b) {
    if (held[a] != held[b]) return !held[a];
    return sizes[a] > sizes[b];
  });
  _limit = static_cast<std::size_t>(std::count(held.begin(), held.end(), false));
  _held_from = _limit;
  _next_check = _limit;
  _failed_check.assign(_files.size(), false);
  _start_helpers(_limit);
}

void BankLoader::_start_helpers(std::size_t files) {
  const std::size_t count = std::clamp<std::size_t>(_thread_count, 1, std::max<std::size_t>(1, files));
  const std::size_t before = _threads.size();
  for (std::size_t t = 0; t < count; ++t) {
    try {
      {
        std::lock_guard lock(_mutex);
        ++_running;
      }
      _threads.emplace_back([this] { _work(/*on_helper=*/true); });
    } catch (const std::system_error&) {
      {
        std::lock_guard lock(_mutex);
        --_running;
      }
      if (_threads.size() == before) throw;
      break;  // no more threads: the ones running do the rest
    }
  }
}

BankLoader::~BankLoader() {
  {
    std::lock_guard lock(_mutex);
    _limit = _next;  // nothing more is begun
    _next_check = _files.size();
  }
  _threads.clear();  // joins
}

void BankLoader::release_held() {
  std::size_t held = 0;
  {
    std::lock_guard lock(_mutex);
    held = _files.size() - _limit;
    _limit = _files.size();
  }
  if (held == 0) return;
  try {
    _start_helpers(held);
  } catch (const std::system_error&) {
    // Not a single thread to be had: decoded here, a stall rather than sounds that never come.
    {
      std::lock_guard lock(_mutex);
      ++_running;
    }
    _work(/*on_helper=*/false);
  }
}

std::optional<BankLoader::Job> BankLoader::_claim() {
  std::unique_lock lock(_mutex);
  while (_next < _limit) {
    const std::size_t position = _next++;
    if (!_failed_check[position]) return Job{position, false};
  }
  // Not released yet: the held files' starts are checked meanwhile.
  if (_limit <= _held_from && _next_check < _files.size()) return Job{_next_check++, true};
  const bool last = --_running == 0;
  lock.unlock();
  // The decoding's own memory (libmpg123's handles, a mono sound's stereo first form) was freed
  // into the helpers' malloc arenas, which keep it resident: about a megabyte given back to the
  // system each time every helper is done (the menu's sounds, then the round's).
  if (last) malloc_trim(0);
  return std::nullopt;
}

void BankLoader::_finish(Decoded done) {
  {
    std::lock_guard lock(_mutex);
    _done.push_back(std::move(done));
  }
  if (_on_decoded) _on_decoded();
  {
    std::lock_guard lock(_mutex);  // counted once told: wait() returns after the last call
    ++_finished;
  }
  _changed.notify_all();
}

void BankLoader::_check_held(std::size_t position) {
  const std::size_t i = _order[position];
  try {
    check_sound_file_start(_files[i]);
  } catch (...) {
    {
      std::lock_guard lock(_mutex);
      if (position < _next) return;  // released and begun meanwhile: its decoding tells
      _failed_check[position] = true;
    }
    _finish({i, {}, std::current_exception()});
  }
}

namespace {

// Lowers the calling thread's priority by DECODE_NICE_STEP, once (it cannot be raised again).
void lower_own_priority() {
  thread_local bool lowered = false;
  if (lowered) return;
  lowered = true;
  const auto self = static_cast<id_t>(gettid());
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, self);
  if (errno != 0) return;
  setpriority(PRIO_PROCESS, self, std::min(nice + DECODE_NICE_STEP, MAX_NICE));  // best effort
}

}  // namespace

void BankLoader::_work(bool on_helper) {
  while (const std::optional<Job> job = _claim()) {
    if (on_helper && job->position > 0) lower_own_priority();
    if (job->check_only) {
      _check_held(job->position);
      continue;
    }
    const std::size_t i = _order[job->position];
    Decoded done{i, {}, nullptr};
    try {
      done.clip = _decode(_files[i]);
    } catch (...) {
      done.error = std::current_exception();
    }
    _finish(std::move(done));
  }
}

std::vector<BankLoader::Decoded> BankLoader::take_decoded() {
  std::lock_guard lock(_mutex);
  return std::exchange(_done, {});
}

bool BankLoader::finished() const {
  std::lock_guard lock(_mutex);
  return _finished == _files.size();
}

void BankLoader::wait() {
  release_held();
  std::unique_lock lock(_mutex);
  _changed.wait(lock, [this] { return _finished == _files.size(); });
}

std::vector<BankClip> decode_bank(const std::vector<std::filesystem::path>& files,
                                  unsigned threads) {
  for (const auto& file : files) check_sound_file_bounds(file);
  BankLoader loader(files, threads, nullptr);
  loader.wait();
  std::vector<BankClip> clips(files.size());
  std::vector<std::exception_ptr> errors(files.size());
  for (BankLoader::Decoded& done : loader.take_decoded()) {
    clips[done.index] = std::move(done.clip);
    errors[done.index] = done.error;
  }
  for (const auto& error : errors) {
    if (error) std::rethrow_exception(error);
  }
  return clips;
}

}  // namespace brivelo

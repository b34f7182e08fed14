/*
 * Generates the sounds that the audio tests play, and reads back what was mixed from them. A
 * fixture's samples are computed from its name and written as a WAV file, so a test can call the
 * same function to learn what the output should contain. The driver functions act through
 * process-wide environment variables, which SDL reads when its audio starts, so they must be
 * called before that.
 */
#include "audio_engine/testing/sound_fixtures.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <stdexcept>

#include "audio_engine/sound_files.h"

namespace brivelo::testing {
namespace {

// Shifting the bytes out low end first gives WAV's little-endian order on any host: 44100 (0xAC44)
// becomes 44 AC 00 00.
void put_u32(std::ofstream& out, std::uint32_t v) {
  const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8),
                         static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
  out.write(bytes, 4);
}

void put_u16(std::ofstream& out, std::uint16_t v) {
  const char bytes[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
  out.write(bytes, 2);
}

Pcm constant(int frames, std::int16_t left, std::int16_t right) {
  Pcm pcm;
  pcm.samples.resize(2 * static_cast<std::size_t>(frames));
  for (int f = 0; f < frames; ++f) {
    pcm.samples[2 * f] = left;
    pcm.samples[2 * f + 1] = right;
  }
  return pcm;
}

Pcm sine_loop(double hz) {
  using F = FixtureSounds;
  Pcm pcm;
  pcm.samples.resize(2 * F::LOOP_FRAMES);
  for (int f = 0; f < F::LOOP_FRAMES; ++f) {
    const double x =
        F::LOOP_AMPLITUDE * std::sin(2.0 * std::numbers::pi * hz * f / 44100.0 + F::LOOP_PHASE);
    // Rounds to nearest. The first frame is 0.5 * sin(0.5) * 32767 = 7854.7, stored as 7855.
    const auto v = static_cast<std::int16_t>(std::lround(x * 32767.0));
    pcm.samples[2 * f] = v;
    pcm.samples[2 * f + 1] = v;
  }
  return pcm;
}

}  // namespace

void write_wav(const std::filesystem::path& path, const Pcm& pcm) {
  std::ofstream out(path, std::ios::binary);
  const auto data_bytes = static_cast<std::uint32_t>(pcm.samples.size() * 2);
  const auto channels = static_cast<std::uint16_t>(pcm.channels);
  out.write("RIFF", 4);
  // The RIFF size leaves out its own 8-byte header: 4 bytes for "WAVE", 24 for the format chunk
  // and 8 for the data chunk's header make 36.
  put_u32(out, 36 + data_bytes);
  out.write("WAVEfmt ", 8);
  put_u32(out, 16);
  put_u16(out, 1);  // PCM
  put_u16(out, channels);
  put_u32(out, 44100);
  put_u32(out, 44100u * 2u * channels);
  put_u16(out, static_cast<std::uint16_t>(2 * channels));
  put_u16(out, 16);
  out.write("data", 4);
  put_u32(out, data_bytes);
  for (std::int16_t s : pcm.samples) put_u16(out, static_cast<std::uint16_t>(s));
  // Stream errors persist, so this one test also catches a file that could not be opened.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

Pcm fixture_pcm(const std::string& name) {
  using F = FixtureSounds;
  if (name == "wind_ambience") return sine_loop(F::WIND_HZ);
  if (name == "birds_ambience") return sine_loop(F::BIRDS_HZ);
  if (name == "rain_ambience") return sine_loop(F::RAIN_HZ);
  if (name == "menu_music") return sine_loop(F::MUSIC_HZ);
  if (name == "swing_iron") return constant(F::SHORT_FRAMES, F::LOUD_VALUE, F::LOUD_VALUE);
  if (name == "ball_flight") return constant(F::LONG_FRAMES, F::LEFT_VALUE, F::RIGHT_VALUE);
  if (name == "applause") {
    return Pcm{1, std::vector<std::int16_t>(F::SHORT_FRAMES, F::MONO_VALUE)};
  }
  // The remaining one-shots share this pattern, and so does a name that is not in the table.
  return constant(F::SHORT_FRAMES, F::LEFT_VALUE, F::RIGHT_VALUE);
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "brivelo-audio-XXXXXX").string();
  // mkdtemp replaces the X's in place, so only after this call does `pattern` hold the real folder
  // name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temp dir");
  _path = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(_path, ignored);
}

void write_fixture_sounds(const std::filesystem::path& dir) {
  for (const SoundFile& row : SOUND_FILES) {
    write_wav(dir / row.file, fixture_pcm(std::string(row.name)));
  }
}

void use_disk_driver(const std::filesystem::path& output) {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "1", 1);  // 1 ms per 512-frame buffer instead of real time
}

void use_dummy_driver() { setenv("SDL_AUDIODRIVER", "dummy", 1); }

std::vector<std::int16_t> read_output(const std::filesystem::path& output) {
  std::ifstream in(output, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Counts whole 4-byte frames only: 10 bytes give 4 samples and the last 2 bytes are dropped. An
  // absent file gives an empty result.
  std::vector<std::int16_t> samples(bytes.size() / 4 * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Through uint8_t, because a negative char would sign-extend and overwrite the high byte in
    // the OR below.
    const auto lo = static_cast<std::uint8_t>(bytes[2 * i]);
    const auto hi = static_cast<std::uint8_t>(bytes[2 * i + 1]);
    samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
  }
  return samples;
}

}  // namespace brivelo::testing

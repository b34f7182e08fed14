/*
 * Turns a clip into 16-bit samples and writes them behind a 44-byte header, whose sizes come from
 * the converted sample count, so the conversion has to run before the first header byte goes out.
 */
#include "soundgen/wav.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace brivelo::soundgen {
namespace {

// Shifting out the low byte first gives the little-endian order WAV requires on any host: 44100
// becomes 44 AC 00 00.
void put_u32(std::ofstream& out, std::uint32_t v) {
  const char bytes[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                         static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
  out.write(bytes, 4);
}

void put_u16(std::ofstream& out, std::uint16_t v) {
  const char bytes[2] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
  out.write(bytes, 2);
}

// Clamping comes before scaling so that loud samples saturate instead of wrapping; 0.5 gives
// 16383.5, rounded away from zero to 16384, and -1 gives -32767.
std::int16_t quantise(float s) {
  return static_cast<std::int16_t>(std::lround(std::clamp(static_cast<double>(s), -1.0, 1.0) * 32767.0));
}

}  // namespace

std::vector<std::int16_t> to_pcm16(const Clip& clip) {
  std::vector<std::int16_t> pcm;
  pcm.reserve(clip.frames() * (clip.stereo ? 2 : 1));
  for (std::size_t i = 0; i < clip.frames(); ++i) {
    pcm.push_back(quantise(clip.left[i]));
    if (clip.stereo) pcm.push_back(quantise(clip.right[i]));
  }
  return pcm;
}

bool write_wav(const std::string& path, const Clip& clip) {
  std::ofstream out(path, std::ios::binary);
  if (!out) return false;
  const std::vector<std::int16_t> pcm = to_pcm16(clip);
  const std::uint16_t channels = clip.stereo ? 2 : 1;
  const std::uint32_t data_bytes = static_cast<std::uint32_t>(pcm.size() * 2);
  out.write("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: one stereo frame has 4 data bytes, so 40 here
  // in a 48-byte file.
  put_u32(out, 36 + data_bytes);
  out.write("WAVEfmt ", 8);
  put_u32(out, 16);
  put_u16(out, 1);  // PCM
  put_u16(out, channels);
  put_u32(out, SAMPLE_RATE);
  put_u32(out, SAMPLE_RATE * channels * 2);
  put_u16(out, static_cast<std::uint16_t>(channels * 2));
  put_u16(out, 16);
  out.write("data", 4);
  put_u32(out, data_bytes);
  for (std::int16_t s : pcm) put_u16(out, static_cast<std::uint16_t>(s));
  return static_cast<bool>(out);
}

}  // namespace brivelo::soundgen

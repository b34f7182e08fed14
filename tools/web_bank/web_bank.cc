// Writes the sound bank as the desktop game decodes it, for the browser edition: one 16-bit
// stereo 44100 Hz WAV per sound, holding exactly the bank's samples (a mono sound's one column
// on both sides), and manifest.json with each sound's frame
// count and a checksum of its samples, so the page can check that its decoder gave them back.
// A sound the desktop decodes with libmpg123 itself (a stereo 44100 Hz MP3) is also copied as it
// is, and the manifest names that MP3 for the page, which decodes it with libmpg123 compiled to
// WebAssembly: far smaller than a lossless copy, with the same frames. The others (which the
// desktop's mixer converts) go to the page losslessly (the build makes them FLAC).
//
//   web_bank SOUNDS_DIR OUT_DIR
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>


#include "audio_engine/bank_decoder.h"
#include "audio_engine/sound_files.h"

namespace {

void put32(std::ofstream& out, std::uint32_t v) {
  const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  out.write(b, 4);
}
void put16(std::ofstream& out, std::uint16_t v) {
  const char b[2] = {char(v), char(v >> 8)};
  out.write(b, 2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: web_bank SOUNDS_DIR OUT_DIR\n");
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path in_dir = argv[1];
  const fs::path out_dir = argv[2];
  fs::create_directories(out_dir);
  std::vector<fs::path> files;
  for (const auto& sound : brivelo::SOUND_FILES) files.push_back(in_dir / sound.file);
  // Decoded as the game decodes them (no audio device is needed).
  std::vector<brivelo::BankClip> clips;
  try {
    clips = brivelo::decode_bank(files, brivelo::decode_threads());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "web_bank: %s\n", error.what());
    return 1;
  }
  std::string manifest = "{\"rate\": 44100, \"sounds\": [";
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const std::string name(brivelo::SOUND_FILES[i].name);
    const brivelo::BankClip& clip = clips[i];
    std::vector<std::int16_t> pcm(2 * clip.frame_count());
    std::uint32_t hash = 2166136261u;  // FNV-1a over the 16-bit values as unsigned 16-bit numbers
    for (std::size_t k = 0; k < pcm.size(); ++k) {
      pcm[k] = clip.samples[clip.channels == 2 ? k : k / 2];  // one column on both sides
      hash = (hash ^ static_cast<std::uint16_t>(pcm[k])) * 16777619u;
    }
    std::ofstream out(out_dir / (name + ".wav"), std::ios::binary);
    const std::uint32_t bytes = static_cast<std::uint32_t>(pcm.size() * 2);
    out.write("RIFF", 4);
    put32(out, 36 + bytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);
    put16(out, 2);
    put32(out, 44100);
    put32(out, 44100 * 4);
    put16(out, 4);
    put16(out, 16);
    out.write("data", 4);
    put32(out, bytes);
    out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(bytes));
    if (!out) {
      std::fprintf(stderr, "web_bank: cannot write %s.wav\n", name.c_str());
      return 1;
    }
    const bool as_mp3 = brivelo::decodes_unconverted(files[i]);
    if (as_mp3) fs::copy_file(files[i], out_dir / (name + ".mp3"), fs::copy_options::overwrite_existing);
    const std::string file = name + (as_mp3 ? ".mp3" : ".flac");
    manifest += (i ? ", " : "") + std::string("{\"name\": \"") + name + "\", \"file\": \"" + file + "\", \"frames\": " +
                std::to_string(clip.frame_count()) + ", \"fnv1a\": " + std::to_string(hash) + "}";
  }
  manifest += "]}\n";
  std::ofstream(out_dir / "manifest.json") << manifest;
  return 0;
}

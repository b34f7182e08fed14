// brivelo_soundgen OUT_DIR: renders the game's fourteen sounds as WAV files into OUT_DIR,
// with manifest.tsv listing each sound's frame count, channels and the context frames its
// WAV carries on either side (loops only: their own tail before them and head after them).
// brivelo_soundgen --trim FILE.mp3 LEAD TAIL: makes the decoder drop LEAD more frames at
// the start of FILE.mp3 and TAIL more at the end (through its LAME tag).
// Exits 1 on a read or write failure, 2 on bad usage.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "soundgen/lame_tag.h"
#include "soundgen/sounds.h"
#include "soundgen/wav.h"

namespace {

using namespace brivelo::soundgen;

int trim(const std::string& path, unsigned lead, unsigned tail) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return 1;
  }
  std::string error;
  if (!extend_gapless_trim(bytes, lead, tail, error)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}

int render_all(const std::string& dir) {
  std::ofstream manifest(dir + "/manifest.tsv");
  manifest << "# name\tframes\tchannels\tcontext\n";
  for (const SoundRecipe& recipe : sound_recipes()) {
    const Clip clip = render_sound(recipe);
    const std::size_t context = recipe.kind == SoundKind::loop ? LOOP_CONTEXT_FRAMES : 0;
    const std::string path = dir + "/" + recipe.name + ".wav";
    if (!write_wav(path, context ? with_loop_context(clip, context) : clip)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    manifest << recipe.name << '\t' << clip.frames() << '\t' << (clip.stereo ? 2 : 1) << '\t' << context << '\n';
    std::printf("%-18s %8zu frames  peak %6.2f dBFS  rms %6.2f dBFS  loudest 100 ms %6.2f dBFS\n",
                recipe.name, clip.frames(), to_db(peak(clip)), to_db(rms(clip)),
                to_db(max_window_rms(clip, 0.1)));
  }
  if (!manifest) {
    std::fprintf(stderr, "cannot write %s/manifest.tsv\n", dir.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--trim") {
    char* end_lead = nullptr;
    char* end_tail = nullptr;
    const unsigned long lead = std::strtoul(argv[3], &end_lead, 10);
    const unsigned long tail = std::strtoul(argv[4], &end_tail, 10);
    if (*end_lead == '\0' && *end_tail == '\0' && lead <= 4095 && tail <= 4095) {
      return trim(argv[2], static_cast<unsigned>(lead), static_cast<unsigned>(tail));
    }
  }
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: %s OUT_DIR\n       %s --trim FILE.mp3 LEAD TAIL\n", argv[0], argv[0]);
    return 2;
  }
  return render_all(argv[1]);
}

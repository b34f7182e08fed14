// brivelo_soundgen OUT_DIR: renders the game's fourteen sounds as WAV files into OUT_DIR,
// with manifest.tsv listing each file's frame count and channels. Exits 1 on a write
// failure, 2 on bad usage.
#include <cstdio>
#include <fstream>
#include <string>

#include "soundgen/sounds.h"
#include "soundgen/wav.h"

int main(int argc, char** argv) {
  using namespace brivelo::soundgen;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  std::ofstream manifest(dir + "/manifest.tsv");
  manifest << "# name\tframes\tchannels\n";
  for (const SoundRecipe& recipe : sound_recipes()) {
    const Clip clip = render_sound(recipe);
    const std::string path = dir + "/" + recipe.name + ".wav";
    if (!write_wav(path, clip)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    manifest << recipe.name << '\t' << clip.frames() << '\t' << (clip.stereo ? 2 : 1) << '\n';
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

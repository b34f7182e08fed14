// brivelo_soundstats SOUNDS_DIR: decodes every sound of SOUNDS_DIR/manifest.tsv through
// SDL2_mixer, as the game does, and prints a Markdown table of what it measures: length,
// peak, RMS, loudest 100 ms (RMS and K-weighted loudness), spectral centroid, zero-crossing rate and, for loops, the seam;
// then the landing sound at the rates the game plays it.
// Exits 1 when the manifest or a file cannot be read.
#include <cstdio>
#include <string>

#include "soundgen/analysis.h"
#include "soundgen/decode.h"

int main(int argc, char** argv) {
  using namespace brivelo::soundgen;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SOUNDS_DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const auto manifest = read_manifest(dir + "/manifest.tsv");
  if (!manifest) {
    std::fprintf(stderr, "cannot read %s/manifest.tsv\n", dir.c_str());
    return 1;
  }
  MixerSession mixer;
  if (!mixer.error().empty()) {
    std::fprintf(stderr, "%s\n", mixer.error().c_str());
    return 1;
  }
  std::printf("| Sound | Length (s) | Peak (dBFS) | RMS (dBFS) | Loudest 100 ms (dBFS) | Centroid (Hz) "
              "| Loudness, loudest 100 ms (LUFS) | Zero crossings (/s) | Loop seam: jump / 99th pct step, ends (dBFS) |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  for (const ManifestEntry& e : *manifest) {
    const auto clip = decode_with_mixer(dir + "/" + e.name + ".mp3");
    if (!clip) {
      std::fprintf(stderr, "cannot decode %s.mp3\n", e.name.c_str());
      return 1;
    }
    std::string seam = "-";
    if (clip->frames() > frames_of(10.0)) {
      const SeamReport s = seam_report(*clip);
      char text[96];
      std::snprintf(text, sizeof text, "%.4f / %.4f, %.1f / %.1f", s.jump, s.typical, to_db(s.head_rms),
                    to_db(s.tail_rms));
      seam = text;
    }
    std::printf("| `%s` | %.3f | %.1f | %.1f | %.1f | %.0f | %.1f | %.0f | %s |\n", e.name.c_str(),
                static_cast<double>(clip->frames()) / SAMPLE_RATE, to_db(peak(*clip)), to_db(rms(*clip)),
                to_db(max_window_rms(*clip, 0.1)), spectral_centroid_hz(*clip),
                loudest_window_lufs(*clip, 0.1), zero_crossing_rate(*clip), seam.c_str());
  }
  // The landing is pitched by the lie it lands on; each rate must stay clear and distinct.
  if (const auto bounce = decode_with_mixer(dir + "/ball_bounce.mp3")) {
    std::printf("\n| `ball_bounce` rate | Lie | Length (s) | Centroid (Hz) | Zero crossings (/s) |\n");
    std::printf("|---|---|---|---|---|\n");
    const struct {
      double rate;
      const char* lie;
    } rates[] = {{1.15, "green"}, {1.05, "tee"}, {1.0, "fairway"}, {0.85, "rough"}, {0.65, "bunker"}};
    for (const auto& r : rates) {
      const Clip played = resample(*bounce, r.rate);
      std::printf("| %.2f | %s | %.3f | %.0f | %.0f |\n", r.rate, r.lie,
                  static_cast<double>(played.frames()) / SAMPLE_RATE, spectral_centroid_hz(played),
                  zero_crossing_rate(played));
    }
  }
  return 0;
}

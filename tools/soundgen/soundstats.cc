// brivelo_soundstats SOUNDS_DIR [DECODED_DIR]: decodes every sound of SOUNDS_DIR/manifest.tsv
// through SDL2_mixer, as the game does, and prints Markdown tables of what it measures:
// length, peak, RMS, loudest 100 ms (RMS and K-weighted loudness), spectral centroid,
// zero-crossing rate and, for loops, the seam; then the figures that matter to the
// player's ears in the game's timeline; then the landing sound at the rates the game plays
// it. With DECODED_DIR, also writes each decoded sound there as a WAV.
// Exits 1 when the manifest or a file cannot be read or a WAV cannot be written.
#include <cstdio>
#include <map>
#include <string>

#include "soundgen/analysis.h"
#include "soundgen/decode.h"
#include "soundgen/sounds.h"
#include "soundgen/wav.h"

namespace {

using namespace brivelo::soundgen;

// What the sound represents, from the generator's recipes.
std::string represents(const std::string& name) {
  // The comparison is by content, since name is a std::string. A manifest name without a recipe
  // gets "?", so its row is still printed.
  for (const SoundRecipe& r : sound_recipes()) {
    if (name == r.name) return r.what;
  }
  return "?";
}

// Rows follow the manifest's order, not the map's alphabetical one. The lookup by at() throws if
// an entry has no clip, so main decodes the whole manifest before calling this.
void print_sound_table(const std::vector<ManifestEntry>& manifest, const std::map<std::string, Clip>& sounds) {
  std::printf("| Sound | Represents | Length (s) | Peak (dBFS) | RMS (dBFS) | Loudest 100 ms (dBFS) "
              "| Loudness, loudest 100 ms (LUFS) | Speech band RMS (dBFS) | Centroid (Hz) | Zero crossings (/s) |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
  for (const ManifestEntry& e : manifest) {
    const Clip& clip = sounds.at(e.name);
    // The string returned by represents() is a temporary that lives until this printf call ends,
    // so its c_str() is valid here but must not be kept. The arguments must stay in the order of
    // the header's columns.
    std::printf("| `%s` | %s | %.3f | %.1f | %.1f | %.1f | %.1f | %.1f | %.0f | %.0f |\n", e.name.c_str(),
                represents(e.name).c_str(),
                static_cast<double>(clip.frames()) / SAMPLE_RATE, to_db(peak(clip)), to_db(rms(clip)),
                to_db(max_window_rms(clip, 0.1)), loudest_window_lufs(clip, 0.1),
                to_db(rms(band_limited(clip, SPEECH_LOW_HZ, SPEECH_HIGH_HZ))), spectral_centroid_hz(clip),
                zero_crossing_rate(clip));
  }
}

// Looks sounds up with at(), which throws on a missing name, so a sound newly used here by name
// must also join the needed list in main. The bounds are plain text: no figure is compared with
// them and the exit status does not depend on them. They repeat limits set in sounds_test.cc, so a
// changed limit has to be edited in both places.
void print_player_figures(const std::map<std::string, Clip>& s) {
  std::printf("\n| What the player hears | Measured | Bound |\n|---|---|---|\n");
  // The order matters: from the second club on, the loop compares a swing with the one before it.
  const char* swings[] = {"swing_driver", "swing_wood3", "swing_iron", "swing_short_iron", "swing_chip", "swing_putt"};
  double previous = 0.0;
  const double driver = loudest_window_lufs(s.at("swing_driver"), 0.1);
  for (const char* name : swings) {
    const Clip& clip = s.at(name);
    // Turns a frame index into milliseconds: at 44100 Hz, frame 441 gives 10 ms.
    std::printf("| `%s` strike peak at | %.1f ms | <= 30 ms |\n", name,
                1000.0 * static_cast<double>(peak_frame(clip)) / SAMPLE_RATE);
    const double lufs = loudest_window_lufs(clip, 0.1);
    // Compares pointers, not text, which works because name is copied from this same array. The
    // first club is skipped, as previous still holds 0.0 and not a loudness.
    if (name != swings[0]) std::printf("| `%s` under the club before | %.1f dB | >= 1 dB |\n", name, previous - lufs);
    previous = lufs;
  }
  std::printf("| `swing_putt` under `swing_driver` | %.1f dB | 8 to 10 dB |\n",
              driver - loudest_window_lufs(s.at("swing_putt"), 0.1));
  std::printf("| `ball_flight` 0.35 s in (rate 0.9) under its loudest 50 ms | %.1f dB | >= 6 dB |\n",
              recession_db(s.at("ball_flight"), 0.9, 0.35));
  // The flight is slowed first, so that the times below count in the sound as played. The 50 ms
  // span starts at 0.325 s and is thus centred on 0.35 s.
  const Clip flight = resample(s.at("ball_flight"), 0.9);
  std::printf("| `ball_bounce` over `ball_flight` (rate 0.9) at the earliest landing, 0.35 s in | %.1f dB | >= 10 dB |\n",
              to_db(loudest_window_rms(s.at("ball_bounce"), 0.05)) -
                  to_db(span_rms(flight, frames_of(0.325), frames_of(0.05))));
  // span_rms takes a start and a length, so 0.08 and 0.06 cover 80 to 140 ms.
  std::printf("| `ball_bounce` from 80 to 140 ms under its loudest 50 ms | %.1f dB | >= 20 dB |\n",
              to_db(loudest_window_rms(s.at("ball_bounce"), 0.05)) -
                  to_db(span_rms(s.at("ball_bounce"), frames_of(0.08), frames_of(0.06))));
  std::printf("| `rain_ambience` drops over the bed (above 1 kHz, 99th percentile of 5 ms over median) | %.1f dB | >= 8 dB |\n",
              burstiness_db(band_limited(s.at("rain_ambience"), 1000.0, 0.0), 0.005));
  {
    const Clip& birds = s.at("birds_ambience");
    // Putting one channel on both sides lets the stereo rms() measure that channel alone. A
    // positive result means the left is louder; the bound applies to either sign.
    std::printf("| `birds_ambience` left against right | %+.2f dB | within 1 dB |\n",
                to_db(rms(Clip{birds.left, birds.left, false})) - to_db(rms(Clip{birds.right, birds.right, false})));
    const Clip& music = s.at("menu_music");
    std::printf("| `menu_music` RMS | %.1f dBFS (was -17.0) | <= -21 dBFS |\n", to_db(rms(music)));
    std::printf("| `menu_music` 4 to 8 kHz against the whole | %.1f dB | >= -24 dB |\n",
                to_db(rms(band_limited(music, 4000.0, 8000.0))) - to_db(rms(music)));
  }
  const Clip ambience = mix_loops({{&s.at("wind_ambience"), 0.5}, {&s.at("birds_ambience"), 0.22},
                                   {&s.at("rain_ambience"), 0.2}});
  const SpeechBandLevel worst = speech_band_level(ambience);
  // The second number is the distance below the voice level of -20 dBFS: an average of -34 dBFS
  // prints as 14 dB under.
  std::printf("| Wind 0.5 + birds 0.22 + rain 0.2, speech band, average | %.1f dBFS (%.1f dB under -20) | >= 12 dB under |\n",
              worst.average_db, -20.0 - worst.average_db);
  std::printf("| The same, loudest 400 ms | %.1f dBFS (%.1f dB under -20) | >= 8 dB under |\n",
              worst.loudest_400ms_db, -20.0 - worst.loudest_400ms_db);
  // Applause at gain 0.7 through a centred pan (0.7071); the result is spoken 0.58 s in.
  Clip applause = s.at("applause");
  // Scaling works in place, hence the copy taken from the const map. The factor is about 0.495,
  // which lowers the applause by some 6.1 dB.
  applause.scale(0.7 * 0.70710678);
  const SpeechBandLevel clapping = speech_band_level(applause, 0.58);
  std::printf("| `applause` under the spoken result, speech band, loudest 400 ms | %.1f dBFS (%.1f dB under -20) | >= 8 dB under |\n",
              clapping.loudest_400ms_db, -20.0 - clapping.loudest_400ms_db);
  for (const char* loop : {"wind_ambience", "birds_ambience", "rain_ambience", "menu_music"}) {
    std::printf("| `%s` above 6 kHz at the wrap, against its own level there | %+.1f dB | <= +3 dB |\n", loop,
                wrap_excess_db(s.at(loop)));
  }
  // A starting value far below ordinary peaks, so that the first clip's peak replaces it.
  double loudest_peak = -200.0;
  for (const auto& [name, clip] : s) loudest_peak = std::max(loudest_peak, to_db(peak(clip)));
  std::printf("| Highest peak of all fourteen | %.1f dBFS | <= -1 dBFS |\n", loudest_peak);
}

// Shows how one recording changes with the lie. A lower rate stretches it and lowers its pitch: at
// 0.65 it lasts about 1.54 times as long (1 / 0.65).
void print_bounce_rates(const Clip& bounce) {
  std::printf("\n| `ball_bounce` rate | Lie | Length (s) | Centroid (Hz) | Zero crossings (/s) |\n");
  std::printf("|---|---|---|---|---|\n");
  const struct {
    double rate;
    const char* lie;
  } rates[] = {{1.15, "green"}, {1.05, "tee"}, {1.0, "fairway"}, {0.85, "rough"}, {0.65, "bunker"}};
  for (const auto& r : rates) {
    const Clip played = resample(bounce, r.rate);
    std::printf("| %.2f | %s | %.3f | %.0f | %.0f |\n", r.rate, r.lie, static_cast<double>(played.frames()) / SAMPLE_RATE,
                spectral_centroid_hz(played), zero_crossing_rate(played));
  }
}

}  // namespace

// Tables are printed once every manifest entry has been decoded, so a failed decode leaves no
// partial table on stdout, though WAV files already written stay. A wrong argument count returns
// 2, apart from the 1 used for failures at work.
int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s SOUNDS_DIR [DECODED_DIR]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const auto manifest = read_manifest(dir + "/manifest.tsv");
  if (!manifest) {
    std::fprintf(stderr, "cannot read %s/manifest.tsv\n", dir.c_str());
    return 1;
  }
  // Opened before the first decode and kept in scope until main returns, so the audio session
  // outlasts the decoding loop.
  MixerSession mixer;
  if (!mixer.error().empty()) {
    std::fprintf(stderr, "%s\n", mixer.error().c_str());
    return 1;
  }
  std::map<std::string, Clip> sounds;
  for (const ManifestEntry& e : *manifest) {
    auto clip = decode_with_mixer(dir + "/" + e.name + ".mp3");
    if (!clip) {
      std::fprintf(stderr, "cannot decode %s.mp3\n", e.name.c_str());
      return 1;
    }
    // The argc test comes first, so argv[2] is used just when it was given. The write has to
    // precede the move below, which empties clip.
    if (argc == 3 && !write_wav(std::string(argv[2]) + "/" + e.name + ".wav", *clip)) {
      std::fprintf(stderr, "cannot write %s/%s.wav\n", argv[2], e.name.c_str());
      return 1;
    }
    // emplace keeps the first clip if the manifest repeats a name.
    sounds.emplace(e.name, std::move(*clip));
  }
  print_sound_table(*manifest, sounds);
  // The names that the two calls below look up directly; water_splash is absent because neither
  // asks for it by name.
  const char* needed[] = {"swing_driver", "swing_wood3", "swing_iron", "swing_short_iron", "swing_chip", "swing_putt",
                          "ball_flight", "ball_bounce", "applause", "wind_ambience", "birds_ambience",
                          "rain_ambience", "menu_music"};
  // Turns what would be an uncaught exception from at() into a message naming the sound. The sound
  // table is already printed by then, so this failure can follow valid output.
  for (const char* name : needed) {
    if (!sounds.count(name)) {
      std::fprintf(stderr, "%s is not in the manifest\n", name);
      return 1;
    }
  }
  print_player_figures(sounds);
  print_bounce_rates(sounds.at("ball_bounce"));
  return 0;
}

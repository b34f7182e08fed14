#include <cmath>

#include "soundgen/analysis.h"
#include "soundgen/sounds.h"

namespace brivelo::soundgen {
namespace {

// The loops are 24 s: long enough that the repetition goes unnoticed, short enough to
// keep the files small.
constexpr double LOOP_S = 24.0;

// The swings form a weight ladder by loudness (K-weighted, loudest 100 ms): the driver at
// -13 LUFS, each club after it 1.5 dB lighter, the putter's soft tock 9 dB under the
// driver. The other one-shots sit with the driver.
constexpr double DRIVER_LUFS = -13.0;
constexpr double LADDER_STEP_DB = 1.5;
constexpr double PUTT_UNDER_DRIVER_DB = 9.0;
// The applause is lower: the hole's result is spoken over it from 0.58 s on.
constexpr double APPLAUSE_LUFS = -19.0;
// Peaks stay 3 dB under full scale before encoding, leaving the MP3 encoder 2 dB of room
// for its overshoot under the -1 dBFS the game's files must keep.
constexpr double CEILING_DBFS = -3.0;

// Club shapes. Material and length of the strike and width of the whoosh tell them apart:
// the driver's big hollow head (low modes ringing a little, a heavy thump, a broad deep
// whoosh), the 3 wood a smaller hollow head, the irons' solid steel (high inharmonic modes,
// short and bright), the wedge's crisp nip with a divot of turf, the putter's soft tock
// (a slow burst on a mid mode, almost no whoosh).
// length, click hz/decay/gain, thump hz/decay/gain, excite, modes, whoosh s, band start/end, q,
// whoosh dB, turf, seed
const SwingShape DRIVER = {1.10, 2200, 0.0015, 0.3, 260, 0.035, 1.0, 0.0012,
                           {{380, 0.05, 1.0}, {950, 0.03, 0.5}, {2300, 0.012, 0.2}},
                           1.05, 750, 200, 0.6, -7, 0.0, 11};
const SwingShape WOOD3 = {0.95, 2800, 0.0013, 0.45, 330, 0.028, 0.9, 0.0010,
                          {{560, 0.035, 1.0}, {1350, 0.022, 0.5}, {3200, 0.01, 0.25}},
                          0.9, 1000, 300, 0.75, -8, 0.0, 12};
const SwingShape IRON = {0.80, 4300, 0.0011, 0.8, 450, 0.014, 0.55, 0.0006,
                         {{2350, 0.02, 1.0}, {3870, 0.015, 0.8}, {6100, 0.009, 0.5}},
                         0.75, 1500, 480, 1.1, -9, 0.15, 13};
const SwingShape SHORT_IRON = {0.65, 4900, 0.0009, 0.9, 520, 0.011, 0.45, 0.0005,
                               {{2900, 0.015, 1.0}, {4700, 0.011, 0.8}, {7100, 0.007, 0.5}},
                               0.6, 1900, 650, 1.4, -10, 0.3, 14};
const SwingShape WEDGE = {0.50, 5600, 0.0007, 1.0, 600, 0.008, 0.3, 0.0004,
                          {{3500, 0.008, 1.0}, {5600, 0.006, 0.7}},
                          0.42, 2600, 950, 1.8, -11, 0.55, 15};
const SwingShape PUTTER = {0.35, 2600, 0.0006, 0.15, 800, 0.010, 0.35, 0.0025,
                           {{1050, 0.022, 1.0}, {1750, 0.012, 0.4}},
                           0.25, 900, 500, 1.0, -28, 0.0, 16};

Clip driver() { return render_swing(DRIVER); }
Clip wood3() { return render_swing(WOOD3); }
Clip iron() { return render_swing(IRON); }
Clip short_iron() { return render_swing(SHORT_IRON); }
Clip wedge() { return render_swing(WEDGE); }
Clip putter() { return render_swing(PUTTER); }
Clip wind() { return render_wind(LOOP_S); }
Clip birds() { return render_birds(LOOP_S); }
Clip rain() { return render_rain(LOOP_S); }

constexpr auto ONE = SoundKind::one_shot;
constexpr auto LOOP = SoundKind::loop;
constexpr auto LOUDNESS = LevelMeasure::loudness_100ms;
constexpr auto SPEECH_BAND = LevelMeasure::speech_band_rms;
constexpr auto WHOLE = LevelMeasure::whole_rms;

}  // namespace

const std::vector<SoundRecipe>& sound_recipes() {
  // Loop levels are set in the speech band (300 Hz to 4 kHz), where the game's voice must
  // stay clear: at the engine's channel levels (wind up to 0.5, birds 0.22, rain 0.2) the
  // three together sit about 14 dB under a voice at -20 dBFS RMS. The music (0.25) plays
  // where the voice only reads menus.
  static const std::vector<SoundRecipe> RECIPES = {
      {"swing_driver", ONE, LOUDNESS, DRIVER_LUFS, CEILING_DBFS, driver, "swing of the driver",
       "1.1 s: heavy strike at once (260 Hz thump, hollow head modes 380/950/2300 Hz, 2.2 kHz click), then a broad deep whoosh falling 750-200 Hz"},
      {"swing_wood3", ONE, LOUDNESS, DRIVER_LUFS - LADDER_STEP_DB, CEILING_DBFS, wood3, "swing of the 3 wood",
       "0.95 s: strike with a smaller hollow head (modes 560/1350/3200 Hz, 330 Hz thump), whoosh 1000-300 Hz"},
      {"swing_iron", ONE, LOUDNESS, DRIVER_LUFS - 2 * LADDER_STEP_DB, CEILING_DBFS, iron, "swing of the iron",
       "0.8 s: solid steel strike (modes 2.35/3.87/6.1 kHz, short 450 Hz thump), narrower whoosh 1500-480 Hz, a brush of turf"},
      {"swing_short_iron", ONE, LOUDNESS, DRIVER_LUFS - 3 * LADDER_STEP_DB, CEILING_DBFS, short_iron,
       "swing of the short iron", "0.65 s: sharper steel strike (2.9/4.7/7.1 kHz), whoosh 1900-650 Hz, more turf"},
      {"swing_chip", ONE, LOUDNESS, DRIVER_LUFS - 4 * LADDER_STEP_DB, CEILING_DBFS, wedge,
       "swing of the wedge (approach)", "0.5 s: crisp nip (5.6 kHz click, 3.5/5.6 kHz modes), a divot of turf, a short narrow flick 2600-950 Hz"},
      {"swing_putt", ONE, LOUDNESS, DRIVER_LUFS - PUTT_UNDER_DRIVER_DB, CEILING_DBFS, putter, "stroke of the putter",
       "0.35 s: a soft tock (a slow 2.5 ms burst on 1050/1750 Hz modes, 800 Hz thump), barely a brush after"},
      {"ball_flight", ONE, LOUDNESS, DRIVER_LUFS, CEILING_DBFS, render_ball_flight, "the ball in the air",
       "1.4 s: loudest at once, receding (-9 dB by 0.3 s): a whistle band gliding 2.6-1.5 kHz with an overtone, air darkening with distance, spin flutter"},
      {"ball_bounce", ONE, LOUDNESS, DRIVER_LUFS, CEILING_DBFS, render_ball_bounce, "the ball landing (rate tells the lie)",
       "0.42 s: a dull turf thud (low-passed noise burst, damped 190 Hz ground mode, small tick) and two softer rebounds; nothing rings"},
      {"water_splash", ONE, LOUDNESS, DRIVER_LUFS, CEILING_DBFS, render_water_splash, "the ball landing in water",
       "1.3 s: rising bloop, noise spray darkening as it settles, ten bubbles and five drops"},
      {"applause", ONE, LOUDNESS, APPLAUSE_LUFS, CEILING_DBFS, render_applause, "a completed hole",
       "3.6 s stereo: twenty-two clappers, each a noise burst per clap with its own pace, place and colour, softening under the spoken result"},
      {"wind_ambience", LOOP, SPEECH_BAND, -32.0, CEILING_DBFS, wind, "wind loop",
       "24 s stereo loop: a low rush (low-pass opening 140-450 Hz) and a faint howl, driven by gusts of random length, strength and time"},
      {"birds_ambience", LOOP, SPEECH_BAND, -27.0, CEILING_DBFS, birds, "birds loop",
       "24 s stereo loop: blackbird, great tit, wood pigeon, wren and chaffinch calls (harmonic, gliding, varied), balanced across the field"},
      {"rain_ambience", LOOP, SPEECH_BAND, -25.0, CEILING_DBFS, rain, "rain loop",
       "24 s stereo loop: a soft dark wash (200 Hz-2.5 kHz), 30 drops a second (noise ticks, a third with a plink), heavy drips from leaves"},
      {"menu_music", LOOP, WHOLE, -22.0, CEILING_DBFS, render_menu_music, "main menu music",
       "42.7 s stereo loop: 16 bars in F major at 90 bpm, a high breathy flute over a soft pad, bright FM piano arpeggio, celesta, soft shaker, light bass, small hall"},
  };
  return RECIPES;
}

Clip render_sound(const SoundRecipe& recipe) {
  Clip clip = recipe.render();
  const double ceiling = from_db(recipe.ceiling_dbfs);
  // Each measure as a linear level, so that scaling by target / measure reaches the target.
  const auto measure = [&] {
    switch (recipe.measure) {
      case LevelMeasure::loudness_100ms:
        return from_db(loudest_window_lufs(clip, 0.1));
      case LevelMeasure::speech_band_rms:
        return rms(band_limited(clip, SPEECH_LOW_HZ, SPEECH_HIGH_HZ));
      case LevelMeasure::whole_rms:
        break;
    }
    return rms(clip);
  };
  if (recipe.kind == SoundKind::loop) {
    // Loops are only scaled: a limiter would not be periodic.
    if (measure() > 0.0) clip.scale(from_db(recipe.level_db) / measure());
    if (peak(clip) > ceiling) clip.scale(ceiling / peak(clip));
    return clip;
  }
  // Limiting the sharpest clicks takes a little level away; a few rounds of scaling and
  // limiting bring a one-shot back to its level.
  for (int round = 0; round < 4 && measure() > 0.0; ++round) {
    clip.scale(from_db(recipe.level_db) / measure());
    limit_peaks(clip, ceiling);
  }
  return clip;
}

}  // namespace brivelo::soundgen

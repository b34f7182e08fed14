#include <cmath>

#include "soundgen/sounds.h"

namespace brivelo::soundgen {
namespace {

// The loops are 24 s: long enough that the repetition goes unnoticed, short enough to
// keep the files small.
constexpr double LOOP_S = 24.0;

// One-shots reach -12 LUFS over their loudest 100 ms (about -14 dBFS RMS per side for a
// mid-range sound): the engine plays them at gains 0.7 to 1.0 through a centred pan of
// 0.7071, a little over -20 dBFS in each ear.
constexpr double ONE_SHOT_LUFS = -12.0;
// Peaks stay 3 dB under full scale before encoding, leaving the MP3 encoder 2 dB of room
// for its overshoot under the -1 dBFS the game's files must keep.
constexpr double CEILING_DBFS = -3.0;

// Club shapes: from the driver's long, deep, heavy swing and hollow thwack through the
// irons' brighter swish and metallic click to the wedge's short, light flick; the putter
// is only a brush and a soft tock.
const SwingShape DRIVER = {0.80, 0.36, 170, 650, 0.8, -1, 90, 0.1, 1300, 0.008, {420, 1000}, 0.035, -8, 11};
const SwingShape WOOD3 = {0.68, 0.30, 280, 1050, 0.9, -3, 130, 0.075, 2100, 0.007, {700, 1600}, 0.03, -6, 12};
const SwingShape IRON = {0.54, 0.25, 360, 1350, 1.2, -5, 190, 0.045, 2800, 0.005, {2600, 3900}, 0.022, -4, 13};
const SwingShape SHORT_IRON = {0.44, 0.21, 480, 1750, 1.4, -6, 240, 0.035, 3300, 0.004, {3100, 4700}, 0.018, -4, 14};
const SwingShape WEDGE = {0.31, 0.16, 750, 2700, 1.7, -8, 300, 0.025, 3900, 0.003, {3700, 5600}, 0.014, -5, 15};
const SwingShape PUTTER = {0.14, 0.20, 400, 700, 1.0, -22, 320, 0.035, 1800, 0.0025, {950, 1480}, 0.022, -2, 16};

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
constexpr auto PEAK_100MS = LevelMeasure::loudest_100ms;
constexpr auto WHOLE = LevelMeasure::whole_rms;

}  // namespace

const std::vector<SoundRecipe>& sound_recipes() {
  // Loop levels sit under the effects at the engine's channel levels (wind 0.12 to 0.5,
  // birds 0.22, rain 0.2, music 0.25, i.e. -18 to -6 dB): in play the effects reach about
  // -15 LUFS (swings) to -18 LUFS (applause) over their loudest 100 ms, the wind's strongest
  // gust about -20 LUFS at its loudest channel level, birds, rain and music -24 to -26 LUFS.
  static const std::vector<SoundRecipe> RECIPES = {
      {"swing_driver", ONE, LOUDNESS, ONE_SHOT_LUFS, CEILING_DBFS, driver,
       "swing of the driver", "1.16 s: deep broad whoosh (band 170-650 Hz) rising to a hollow thwack (90 Hz body, 420/1000 Hz resonances)"},
      {"swing_wood3", ONE, LOUDNESS, ONE_SHOT_LUFS, CEILING_DBFS, wood3,
       "swing of the 3 wood", "0.98 s: whoosh 280-1050 Hz, thwack with a 130 Hz body and 700/1600 Hz resonances"},
      {"swing_iron", ONE, LOUDNESS, ONE_SHOT_LUFS, CEILING_DBFS, iron,
       "swing of the iron", "0.79 s: brighter whoosh 360-1350 Hz, metallic click ringing at 2.6/3.9 kHz"},
      {"swing_short_iron", ONE, LOUDNESS, ONE_SHOT_LUFS, CEILING_DBFS, short_iron,
       "swing of the short iron", "0.65 s: whoosh 480-1750 Hz, sharper click at 3.1/4.7 kHz"},
      {"swing_chip", ONE, LOUDNESS, ONE_SHOT_LUFS, CEILING_DBFS, wedge,
       "swing of the wedge (approach)", "0.47 s: short light flick 750-2700 Hz, crisp click at 3.7/5.6 kHz"},
      {"swing_putt", ONE, LOUDNESS, ONE_SHOT_LUFS, CEILING_DBFS, putter,
       "stroke of the putter", "0.34 s: a faint brush, then a soft tock (320 Hz body, 950/1480 Hz)"},
      {"ball_flight", ONE, LOUDNESS, ONE_SHOT_LUFS, CEILING_DBFS, render_ball_flight,
       "the ball in the air", "1.5 s: narrow noise band gliding 2.1-1.5 kHz with an overtone, spin flutter, swells in and fades out"},
      {"ball_bounce", ONE, LOUDNESS, ONE_SHOT_LUFS, CEILING_DBFS, render_ball_bounce,
       "the ball landing (rate tells the lie)", "0.5 s: three touch-downs (200 Hz thump, 560/1250 Hz knock, noise crack) at falling strength"},
      {"water_splash", ONE, LOUDNESS, ONE_SHOT_LUFS, CEILING_DBFS, render_water_splash,
       "the ball landing in water", "1.3 s: rising bloop, noise spray darkening as it settles, ten bubbles and five drops"},
      {"applause", ONE, LOUDNESS, ONE_SHOT_LUFS, CEILING_DBFS, render_applause,
       "a completed hole", "3.6 s stereo: twenty-two clappers, each a noise burst per clap with its own pace, place and colour, in a small room"},
      {"wind_ambience", LOOP, WHOLE, -22.0, CEILING_DBFS, wind,
       "wind loop", "24 s stereo loop: noise through a rushing low-pass (300-1800 Hz) and a faint howl band (450-1000 Hz) that open with periodic gusts"},
      {"birds_ambience", LOOP, PEAK_100MS, -17.0, CEILING_DBFS, birds,
       "birds loop", "24 s stereo loop: four birds (chirps, tee-oo, trill, warble) at varied pitch, time and place over faint air"},
      {"rain_ambience", LOOP, WHOLE, -19.0, CEILING_DBFS, rain,
       "rain loop", "24 s stereo loop: band-limited hiss that breathes slowly, 2160 drops across the field, heavy drips from leaves"},
      {"menu_music", LOOP, WHOLE, -17.0, CEILING_DBFS, render_menu_music,
       "main menu music", "42.7 s stereo loop: 16 bars in F major at 90 bpm, flute-like melody over pad, FM piano arpeggio and bass, small hall"},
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
      case LevelMeasure::loudest_100ms:
        return max_window_rms(clip, 0.1);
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

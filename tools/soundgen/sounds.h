// The game's fourteen sounds as recipes: how each is rendered from code and at what level
// it is delivered. Pure computation; called from one thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "soundgen/dsp.h"

namespace brivelo::soundgen {

// One vibration mode of a struck body: frequency, time for its amplitude to fall by e,
// and level.
struct Mode {
  double freq_hz;
  double decay_s;
  double gain;
};

// Shape of one club's swing, as the player hears it at the key press that strikes: the
// strike at once (club face on ball), then the follow-through whoosh.
struct SwingShape {
  double length_s;
  // The strike: a bright noisy click, the thump of the ball compressing, and the club
  // head's modes rung by a short noise burst (longer for a softer face).
  double click_hz;        // centre of the click's noise band
  double click_decay_s;
  double click_gain;
  double thump_hz;        // low-pass of the thump's noise burst
  double thump_decay_s;
  double thump_gain;
  double excite_s;        // length of the burst that rings the modes
  std::vector<Mode> modes;
  // The follow-through: noise through a band that falls as the club slows.
  double whoosh_s;        // until the whoosh has died away
  double band_start_hz;   // band centre just after impact
  double band_end_hz;     // band centre as the club comes round
  double band_q;          // low = broad and airy, high = a narrow swish
  double whoosh_db;       // whoosh peak against the strike's peak, dB
  double turf_gain;       // brush of the club through the turf (the wedge takes a divot)
  unsigned seed;
};

Clip render_swing(const SwingShape& shape);
Clip render_ball_flight();
Clip render_ball_bounce();
Clip render_water_splash();
Clip render_applause();
// Loops: exactly `period_s` long (rounded to frames) and periodic, so the last frame
// flows into the first.
Clip render_wind(double period_s);
Clip render_birds(double period_s);
Clip render_rain(double period_s);
// The menu tune: a whole number of bars, tails wrapped to the start.
Clip render_menu_music();

enum class SoundKind { one_shot, loop };

// Frames of a loop's own tail put before it and of its head put after it when it is
// encoded, so that the encoder codes the wrap as continuous sound; the decoder drops them
// through the LAME tag (two MP3 frames: the encoder's window reaches one frame either way).
constexpr unsigned LOOP_CONTEXT_FRAMES = 2304;

// What a sound's level is measured by: the loudness (K-weighted, LUFS) of its loudest
// 100 ms, so that a short tap and a long whoosh, a deep thud and a bright click are judged
// as the ear judges them; its RMS over the whole length (music); or its RMS over the whole
// length in the speech band (ambience, which must stay under the game's voice).
enum class LevelMeasure { loudness_100ms, whole_rms, speech_band_rms };

// A sound is scaled so that its measure reaches `level_db`, then kept under
// `ceiling_dbfs` (one-shots by a smooth limiter, loops by lowering the whole loop).
struct SoundRecipe {
  const char* name;
  SoundKind kind;
  LevelMeasure measure;
  double level_db;  // LUFS for loudness_100ms, dBFS otherwise
  double ceiling_dbfs;
  Clip (*render)();
  const char* what;  // what the sound represents, for the sound list
  const char* how;   // how it is made, in one line
};

// The fourteen sounds, in the game's loading order.
const std::vector<SoundRecipe>& sound_recipes();

// Renders a recipe and brings it to its level. Deterministic: the same build gives the
// same samples.
Clip render_sound(const SoundRecipe& recipe);

}  // namespace brivelo::soundgen

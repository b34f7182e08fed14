// The game's fourteen sounds as recipes: how each is rendered from code and at what level
// it is delivered. Pure computation; called from one thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "soundgen/dsp.h"

namespace brivelo::soundgen {

// Shape of one club's swing: a whoosh of filtered noise whose band rises with the club's
// speed, then the impact, then a short follow-through.
struct SwingShape {
  double whoosh_s;        // downswing until impact, seconds
  double tail_s;          // follow-through after impact, seconds
  double band_start_hz;   // whoosh band centre at the top of the swing
  double band_end_hz;     // whoosh band centre at impact
  double band_q;          // low = broad and airy, high = narrower swish
  double whoosh_db;       // whoosh level against the impact, dB
  double body_hz;         // thump of the club head meeting the ball
  double body_decay_s;
  double crack_hz;        // noise crack of the impact
  double crack_decay_s;
  std::vector<double> ring_hz;  // resonances of the club face (hollow wood, metal iron)
  double ring_decay_s;
  double ring_db;         // resonances against the body, dB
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

// What a sound's level is measured by: the loudness (K-weighted, LUFS) of its loudest
// 100 ms, so that a short tap and a long whoosh, a deep thud and a bright click sound
// equally strong; the RMS of its loudest 100 ms (sparse birdsong, judged by its calls); or
// its RMS over the whole length (steady loops).
enum class LevelMeasure { loudness_100ms, loudest_100ms, whole_rms };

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

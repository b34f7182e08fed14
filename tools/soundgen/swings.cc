// Club swings: a whoosh whose band climbs with the club head's speed, an impact made of a
// body thump, a noise crack and the club face's resonances, then the follow-through.
#include <algorithm>
#include <cmath>

#include "soundgen/sounds.h"

namespace brivelo::soundgen {
namespace {

// The whoosh alone, peak-normalised to 1.
Clip render_whoosh(const SwingShape& s, std::size_t frames, Rng& rng) {
  Clip out = Clip::silence(frames, false);
  Svf band;
  const std::size_t impact = frames_of(s.whoosh_s);
  const double tail_decay_s = s.tail_s / 3.5;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / SAMPLE_RATE;
    double env = 0.0;
    double centre = s.band_end_hz;
    if (i < impact) {
      // The head accelerates: loudness and pitch climb steeply towards impact.
      const double p = t / s.whoosh_s;
      env = p * p * p;
      centre = s.band_start_hz + (s.band_end_hz - s.band_start_hz) * p * p;
    } else {
      const double u = t - s.whoosh_s;
      env = std::exp(-u / tail_decay_s);
      centre = s.band_end_hz * (0.55 + 0.45 * std::exp(-u / (s.tail_s / 3.0)));
    }
    // The last 20 ms fade to zero so the file never ends on a step.
    env *= smooth_step((static_cast<double>(frames - i)) / static_cast<double>(frames_of(0.02)));
    const Svf::Out f = band.process(rng.noise(), centre, s.band_q);
    out.add(i, env * (f.band + 0.35 * f.low));
  }
  const double p = peak(out);
  if (p > 0.0) out.scale(1.0 / p);
  return out;
}

void add_crack(Clip& out, std::size_t at, double centre_hz, double decay_s, double amp, Rng& rng) {
  Svf band;
  const std::size_t length = frames_of(decay_s * 7.0);
  for (std::size_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / SAMPLE_RATE;
    const double x = band.process(rng.noise(), centre_hz, 0.9).band;
    out.add(at + i, amp * std::exp(-t / decay_s) * x);
  }
}

}  // namespace

Clip render_swing(const SwingShape& s) {
  Rng rng(s.seed);
  const std::size_t frames = frames_of(s.whoosh_s + s.tail_s);
  Clip out = render_whoosh(s, frames, rng);
  out.scale(from_db(s.whoosh_db));

  const std::size_t impact = frames_of(s.whoosh_s);
  // Body: the head meeting the ball, a thump whose pitch settles within 10 ms.
  add_partial(out, impact, {s.body_hz, s.body_decay_s, 1.0, s.body_hz * 1.3, 0.01});
  add_partial(out, impact, {s.body_hz * 2.1, s.body_decay_s * 0.6, 0.4});
  add_crack(out, impact, s.crack_hz, s.crack_decay_s, 1.6, rng);
  for (double hz : s.ring_hz) {
    add_partial(out, impact, {hz, s.ring_decay_s, from_db(s.ring_db)});
  }
  // Trim whatever the impact rang past the end: the clip ends with its follow-through.
  const std::size_t fade = frames_of(0.02);
  for (std::size_t i = frames - fade; i < frames; ++i) {
    const double g = smooth_step(static_cast<double>(frames - i) / static_cast<double>(fade));
    out.left[i] = static_cast<float>(out.left[i] * g);
    out.right[i] = out.left[i];
  }
  return out;
}

}  // namespace brivelo::soundgen

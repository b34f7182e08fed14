// Club swings as the player hears them at the key press that strikes: the strike first
// (a bright noisy click, the thump of the ball and the club head's modes rung by a short
// noise burst), then the follow-through whoosh, a band of noise falling as the club slows.
#include <algorithm>
#include <cmath>

#include "soundgen/sounds.h"

namespace brivelo::soundgen {
namespace {

// The strike starts 1 ms in, so the file opens on silence rather than on a step.
constexpr double STRIKE_AT_S = 0.001;
// The whoosh swells in over 60 ms after the strike: the head is still at full speed, but
// the strike hides its first moments.
constexpr double WHOOSH_RISE_S = 0.06;

// Scales `v` so that its largest absolute value is `to`.
void normalise(std::vector<double>& v, double to) {
  double p = 0.0;
  for (double x : v) p = std::max(p, std::fabs(x));
  if (p > 0.0) {
    for (double& x : v) x *= to / p;
  }
}

// The strike alone, peak-normalised to 1. Its three parts are each brought to a peak of
// their gain (the modes together to a peak of 1) before they are summed.
Clip render_strike(const SwingShape& s, std::size_t frames, Rng& rng) {
  std::vector<double> click(frames, 0.0);
  std::vector<double> thump(frames, 0.0);
  std::vector<double> ring(frames, 0.0);
  Svf click_band;
  OnePoleLow thump_low;
  OnePoleLow thump_lower;
  std::vector<Resonator> modes;
  for (const Mode& m : s.modes) modes.emplace_back(m.freq_hz, m.decay_s, m.gain);
  const std::size_t at = frames_of(STRIKE_AT_S);
  const std::size_t excite = std::max<std::size_t>(1, frames_of(s.excite_s));
  for (std::size_t i = at; i < frames; ++i) {
    const double t = static_cast<double>(i - at) / SAMPLE_RATE;
    const double n = rng.noise();
    // The burst that rings the modes: a raised-cosine pulse of noise.
    const double burst =
        i - at < excite ? std::sin(PI * static_cast<double>(i - at) / static_cast<double>(excite)) * n : 0.0;
    for (Resonator& r : modes) ring[i] += r.process(burst);
    click[i] = std::exp(-t / s.click_decay_s) * click_band.process(n, s.click_hz, 0.8).band;
    thump[i] = std::min(1.0, t / 0.0008) * std::exp(-t / s.thump_decay_s) *
               thump_lower.process(thump_low.process(n, s.thump_hz), s.thump_hz);
  }
  normalise(click, s.click_gain);
  normalise(thump, s.thump_gain);
  normalise(ring, 1.0);
  Clip out = Clip::silence(frames, false);
  for (std::size_t i = 0; i < frames; ++i) out.add(i, click[i] + thump[i] + ring[i]);
  const double p = peak(out);
  if (p > 0.0) out.scale(1.0 / p);
  return out;
}

// The follow-through alone, peak-normalised to 1.
Clip render_whoosh(const SwingShape& s, std::size_t frames, Rng& rng) {
  Clip out = Clip::silence(frames, false);
  Svf band;
  OnePoleLow tame;
  Svf turf;
  const std::size_t start = frames_of(STRIKE_AT_S);
  for (std::size_t i = start; i < frames; ++i) {
    const double t = static_cast<double>(i - start) / SAMPLE_RATE;
    const double p = std::min(1.0, t / s.whoosh_s);
    // Loudest while the head is fastest, just after the strike, then dying away.
    const double env = smooth_step(t / WHOOSH_RISE_S) * std::pow(1.0 - p, 2.0);
    const double centre = s.band_end_hz + (s.band_start_hz - s.band_end_hz) * std::exp(-3.0 * p);
    const double n = rng.noise();
    const Svf::Out f = band.process(n, centre, s.band_q);
    // The divot: a short brush of low-passed noise as the head goes through the turf.
    const double divot = s.turf_gain * std::exp(-t / 0.035) * smooth_step(t / 0.004) * turf.process(n, 1400.0, 0.7).low;
    // A low-pass an octave above the band steepens its upper skirt: air, not hiss.
    out.add(i, env * tame.process(f.band + 0.3 * f.low, 2.0 * centre) + divot);
  }
  const double p = peak(out);
  if (p > 0.0) out.scale(1.0 / p);
  return out;
}

}  // namespace

Clip render_swing(const SwingShape& s) {
  Rng rng(s.seed);
  const std::size_t frames = frames_of(s.length_s);
  Clip out = render_strike(s, frames, rng);
  const Clip whoosh = render_whoosh(s, frames, rng);
  const double whoosh_gain = from_db(s.whoosh_db);
  // The last 20 ms fade to zero so the file never ends on a step.
  const std::size_t fade = frames_of(0.02);
  for (std::size_t i = 0; i < frames; ++i) {
    const double g = i + fade >= frames ? smooth_step(static_cast<double>(frames - i) / static_cast<double>(fade)) : 1.0;
    out.left[i] = static_cast<float>(g * (out.left[i] + whoosh_gain * whoosh.left[i]));
    out.right[i] = out.left[i];
  }
  return out;
}

}  // namespace brivelo::soundgen

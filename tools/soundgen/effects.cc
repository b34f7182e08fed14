// One-shot effects of the ball and the crowd: flight, landing, splash, applause.
#include <algorithm>
#include <cmath>

#include "soundgen/sounds.h"

namespace brivelo::soundgen {

Clip render_ball_flight() {
  // 1.4 s: the ball leaving the club and flying away. Loudest at once, then receding: its
  // level falls by e every 0.24 s (9 dB by 0.3 s), its whistle (a narrow noise band with an
  // overtone) glides down from 2.6 to 1.5 kHz as it goes, and the air it pushes darkens
  // with distance. It flutters at 11 Hz with the ball's spin.
  Rng rng(0xF11647);
  const double length_s = 1.4;
  const std::size_t frames = frames_of(length_s);
  Clip out = Clip::silence(frames, false);
  Svf whistle;
  Svf overtone;
  Svf air;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / SAMPLE_RATE;
    const double centre = 1500.0 + 1100.0 * std::exp(-t / 0.3);
    const double env = smooth_step(t / 0.012) * std::exp(-t / 0.24) * smooth_step((length_s - t) / 0.3);
    const double spin = 1.0 + 0.2 * std::sin(2.0 * PI * 11.0 * t);
    const double n = rng.noise();
    const double x = whistle.process(n, centre, 7.0).band + 0.3 * overtone.process(n, centre * 2.02, 10.0).band +
                     0.35 * air.process(rng.noise(), 600.0 + 2400.0 * std::exp(-t / 0.2), 0.7).low;
    out.add(i, env * spin * x);
  }
  return out;
}

namespace {

// One touch-down on turf: a dull thud (a burst of low-passed noise and a heavily damped
// low mode of the ground, both gone within about 60 ms) and the ball's own short tick.
// Nothing rings on: turf takes the energy. The thud's weight sits between 150 Hz and
// 1.5 kHz, so it stays clear when the game plays it from 0.65 to 1.15 times as fast.
void add_touchdown(Clip& out, std::size_t at, double amp, Rng& rng) {
  OnePoleLow earth;
  OnePoleLow earthier;
  Svf tick;
  Resonator ground(190.0, 0.012, 1.0);
  Resonator ball(950.0, 0.004, 1.0);
  const std::size_t excite = frames_of(0.003);
  for (std::size_t i = 0; i < frames_of(0.09); ++i) {
    const double t = static_cast<double>(i) / SAMPLE_RATE;
    const double n = rng.noise();
    const double burst = i < excite ? std::sin(PI * static_cast<double>(i) / static_cast<double>(excite)) * n : 0.0;
    const double thud = 2.4 * std::min(1.0, t / 0.001) * std::exp(-t / 0.014) *
                        earthier.process(earth.process(n, 900.0), 1200.0);
    const double knock = 0.05 * ground.process(burst) + 0.02 * ball.process(burst);
    const double click = 0.25 * std::exp(-t / 0.0012) * tick.process(n, 2600.0, 1.0).band;
    out.add(at + i, amp * (thud + knock + click));
  }
}

}  // namespace

Clip render_ball_bounce() {
  // 0.42 s: the landing thud and two ever softer, shorter-spaced rebounds.
  Rng rng(0xB0B0CE);
  Clip out = Clip::silence(frames_of(0.42), false);
  add_touchdown(out, frames_of(0.002), 1.0, rng);
  add_touchdown(out, frames_of(0.150), 0.38, rng);
  add_touchdown(out, frames_of(0.245), 0.14, rng);
  return out;
}

namespace {

// A bubble: a sine whose pitch rises as it shrinks at the surface.
void add_bubble(Clip& out, std::size_t at, double hz, double decay_s, double amp, double pan = 0.0,
                bool wrap = false) {
  add_partial(out, at, {hz * 1.35, decay_s, amp, hz, decay_s * 1.5}, pan, wrap);
}

}  // namespace

Clip render_water_splash() {
  // 1.3 s: the plunge (a rising "bloop"), a spray of noise whose brightness falls as it
  // settles, a second slosh, then scattered bubbles and drops falling back.
  Rng rng(0x5B1A54);
  const double length_s = 1.3;
  const std::size_t frames = frames_of(length_s);
  Clip out = Clip::silence(frames, false);
  Svf spray;
  Svf low_cut;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / SAMPLE_RATE;
    const double env = smooth_step(t / 0.008) * (std::exp(-t / 0.16) + 0.35 * std::exp(-t / 0.5)) +
                       0.3 * smooth_step((t - 0.18) / 0.05) * std::exp(-std::max(0.0, t - 0.2) / 0.12);
    const double cutoff = 1800.0 + 6500.0 * std::exp(-t / 0.12);
    const double lowpassed = spray.process(rng.noise(), cutoff, 0.8).low;
    const double x = low_cut.process(lowpassed, 280.0, 0.7).high;
    const double tail = smooth_step((length_s - t) / 0.3);
    out.add(i, 0.9 * env * tail * x);
  }
  add_partial(out, frames_of(0.004), {620.0, 0.05, 0.9, 240.0, 0.03});
  for (int b = 0; b < 10; ++b) {
    const double at_s = rng.range(0.1, 0.95);
    const double amp = 0.5 * std::exp(-at_s / 0.6) * rng.range(0.5, 1.0);
    add_bubble(out, frames_of(at_s), rng.range(480.0, 1300.0), rng.range(0.02, 0.06), amp);
  }
  for (int d = 0; d < 5; ++d) {
    add_bubble(out, frames_of(rng.range(0.3, 1.0)), rng.range(1700.0, 2900.0),
               rng.range(0.008, 0.015), rng.range(0.08, 0.18));
  }
  return out;
}

Clip render_applause() {
  // 3.6 s stereo: twenty-two people, each clapping at their own pace, place and hand colour;
  // they join within the first half second and stop one by one, so the sound swells and
  // thins out naturally.
  Rng rng(0xC1A95);
  const double length_s = 3.6;
  const std::size_t frames = frames_of(length_s);
  Clip out = Clip::silence(frames, true);
  for (int person = 0; person < 22; ++person) {
    const double pan = rng.range(-0.8, 0.8);
    const double period_s = rng.range(0.17, 0.27);
    const double loudness = rng.range(0.5, 1.0);
    const double colour_hz = rng.range(700.0, 2300.0);
    const double start_s = 0.45 * rng.uniform() * rng.uniform();
    const double stop_s = rng.range(1.9, 3.35);
    for (double t = start_s; t < stop_s; t += period_s * rng.range(0.88, 1.12)) {
      // Claps grow firmer over the first moments, then soften from 0.4 s on, when the game
      // starts to speak the hole's result over them, and tire towards the end.
      const double effort = smooth_step((t - start_s) / 0.25 + 0.3) *
                            (1.0 - 0.45 * smooth_step((t - 0.3) / 0.5)) *
                            (1.0 - 0.5 * smooth_step((t - stop_s + 0.8) / 0.8));
      const double hz = colour_hz * rng.range(0.85, 1.15);
      const double decay_s = rng.range(0.007, 0.016);
      const double q = rng.range(1.2, 2.2);
      const double amp = loudness * effort * rng.range(0.7, 1.0);
      Svf band;
      const std::size_t at = frames_of(t);
      for (std::size_t i = 0; i < frames_of(decay_s * 7.0); ++i) {
        const double u = static_cast<double>(i) / SAMPLE_RATE;
        const double env = std::min(1.0, u / 0.0005) * std::exp(-u / decay_s);
        out.add(at + i, amp * env * band.process(rng.noise(), hz, q).band, pan);
      }
    }
  }
  // A small room: two early reflections per side soften the claps into one crowd.
  Clip room = out;
  const std::size_t d1 = frames_of(0.011);
  const std::size_t d2 = frames_of(0.023);
  for (std::size_t i = 0; i < frames; ++i) {
    if (i >= d1) room.left[i] += 0.35f * out.right[i - d1];
    if (i >= d2) room.right[i] += 0.3f * out.left[i - d2];
    if (i >= d2) room.left[i] += 0.2f * out.left[i - d2];
    if (i >= d1) room.right[i] += 0.25f * out.right[i - d1];
  }
  for (std::size_t i = 0; i < frames; ++i) {
    const double g = smooth_step((length_s - static_cast<double>(i) / SAMPLE_RATE) / 0.25);
    room.left[i] = static_cast<float>(room.left[i] * g);
    room.right[i] = static_cast<float>(room.right[i] * g);
  }
  return room;
}

}  // namespace brivelo::soundgen

// Ambience loops of the course: wind, birds and rain. Each is exactly one period long and
// periodic: every event (gust, call, drop) is placed with wrap-around, so that what starts
// near the end continues at the start, slow curves have whole cycles per period, and
// filters run over two periods keeping the second. The energy of all three sits mostly
// outside the speech band or in short events, so the game's voice stays clear over them.
#include <algorithm>
#include <cmath>
#include <functional>

#include "soundgen/sounds.h"

namespace brivelo::soundgen {
namespace {

std::vector<float> white(Rng& rng, std::size_t frames) {
  std::vector<float> v(frames);
  for (float& s : v) s = static_cast<float>(rng.noise());
  return v;
}

// Adds a bump (quick rise over a third of its length, slower fall) of `height` to `curve`
// from `at` for `length` frames, wrapping at the end.
void add_bump(std::vector<double>& curve, std::size_t at, std::size_t length, double height) {
  for (std::size_t i = 0; i < length; ++i) {
    const double u = static_cast<double>(i) / static_cast<double>(length);
    const double shape = u < 1.0 / 3.0 ? smooth_step(3.0 * u) : smooth_step(1.5 * (1.0 - u));
    curve[(at + i) % curve.size()] += height * shape;
  }
}

// A gust curve in [0, 1]: a calm floor and gusts of random length and strength at random
// times, so no stretch of the loop repeats another.
std::vector<double> gusts(Rng& rng, double period_s) {
  const std::size_t frames = frames_of(period_s);
  std::vector<double> curve(frames, 0.18);
  for (double t = rng.range(0.0, 2.0); t < period_s; t += rng.range(1.2, 4.5)) {
    add_bump(curve, frames_of(t), frames_of(rng.range(2.0, 7.5)), rng.range(0.25, 0.8));
  }
  // Overlapping gusts saturate rather than add up: the wind swells, it does not roar.
  for (double& g : curve) g = std::tanh(1.6 * g);
  const double top = *std::max_element(curve.begin(), curve.end());
  for (double& g : curve) g = std::clamp(g / top, 0.0, 1.0);
  return curve;
}

// One syllable of a bird's call: a tone whose frequency follows `freq_hz(u)` for u in [0, 1]
// with the given harmonic weights, under a rounded envelope; wraps at the end of the loop.
struct Syllable {
  double length_s;
  std::function<double(double)> freq_hz;
  std::vector<double> harmonics;  // weight of the fundamental, second, third...
  double attack;                  // fraction of the syllable spent rising
};

void add_syllable(Clip& out, std::size_t at, const Syllable& s, double amp, double pan) {
  const std::size_t length = frames_of(s.length_s);
  double phase = 0.0;
  for (std::size_t i = 0; i < length; ++i) {
    const double u = static_cast<double>(i) / static_cast<double>(length);
    phase += 2.0 * PI * s.freq_hz(u) / SAMPLE_RATE;
    const double env = smooth_step(u / s.attack) * smooth_step((1.0 - u) / (1.0 - s.attack));
    double x = 0.0;
    for (std::size_t h = 0; h < s.harmonics.size(); ++h) x += s.harmonics[h] * std::sin(static_cast<double>(h + 1) * phase);
    out.add(at + i, amp * env * x, pan, true);
  }
}

// The birds of the course. Each call is a phrase of syllables; returns its length in s.
using Call = double (*)(Clip&, std::size_t, double pitch, double amp, double pan, Rng&);

// A blackbird's mellow warble: four to seven fluting notes gliding up or down.
double blackbird(Clip& out, std::size_t at, double pitch, double amp, double pan, Rng& rng) {
  const int notes = 4 + static_cast<int>(rng.uniform() * 4.0);
  double t = 0.0;
  for (int k = 0; k < notes; ++k) {
    const double from = pitch * rng.range(0.8, 1.25);
    const double to = from * rng.range(0.8, 1.3);
    const double wobble = rng.range(0.0, 0.04);
    const double len = rng.range(0.08, 0.2);
    add_syllable(out, at + frames_of(t),
                 {len, [=](double u) { return from + (to - from) * u + from * wobble * std::sin(2.0 * PI * 3.0 * u); },
                  {1.0, 0.25, 0.08}, 0.25},
                 amp * rng.range(0.6, 1.0), pan);
    t += len + rng.range(0.03, 0.09);
  }
  return t;
}

// A great tit's "tea-cher": a high note and a lower falling one, three or four times.
double great_tit(Clip& out, std::size_t at, double pitch, double amp, double pan, Rng& rng) {
  const int pairs = 3 + static_cast<int>(rng.uniform() * 2.0);
  double t = 0.0;
  for (int k = 0; k < pairs; ++k) {
    add_syllable(out, at + frames_of(t), {0.085, [=](double u) { return pitch * (1.0 + 0.03 * u); }, {1.0, 0.12}, 0.2},
                 amp, pan);
    t += 0.11;
    add_syllable(out, at + frames_of(t), {0.1, [=](double u) { return pitch * (0.74 - 0.1 * u); }, {1.0, 0.18}, 0.15},
                 0.85 * amp, pan);
    t += 0.17;
  }
  return t;
}

// A distant wood pigeon's soft coo: five low hollow notes, the second the longest.
double pigeon(Clip& out, std::size_t at, double pitch, double amp, double pan, Rng& rng) {
  const double lengths[] = {0.28, 0.42, 0.22, 0.3, 0.22};
  double t = 0.0;
  for (double len : lengths) {
    const double bend = rng.range(0.04, 0.08);
    add_syllable(out, at + frames_of(t),
                 {len, [=](double u) { return pitch * (1.0 + bend * std::sin(PI * u)); }, {1.0, 0.35, 0.12, 0.05}, 0.35},
                 amp, pan);
    t += len + 0.09;
  }
  return t;
}

// A wren's trill: fast chirps sweeping down, 16 a second for about a second.
double wren(Clip& out, std::size_t at, double pitch, double amp, double pan, Rng& rng) {
  const int chirps = 12 + static_cast<int>(rng.uniform() * 8.0);
  double t = 0.0;
  for (int k = 0; k < chirps; ++k) {
    const double swell = std::sin(PI * (k + 0.5) / chirps);
    add_syllable(out, at + frames_of(t),
                 {0.035, [=](double u) { return pitch * (1.25 - 0.45 * u); }, {1.0, 0.1}, 0.15},
                 amp * (0.5 + 0.5 * swell), pan);
    t += 0.0625;
  }
  return t;
}

// A chaffinch's descending rattle ending in a flourish.
double chaffinch(Clip& out, std::size_t at, double pitch, double amp, double pan, Rng& rng) {
  double t = 0.0;
  const int notes = 8 + static_cast<int>(rng.uniform() * 4.0);
  for (int k = 0; k < notes; ++k) {
    const double hz = pitch * (1.0 - 0.035 * k);
    add_syllable(out, at + frames_of(t), {0.045, [=](double u) { return hz * (1.1 - 0.2 * u); }, {1.0, 0.2}, 0.2},
                 amp * (1.0 - 0.03 * k), pan);
    t += 0.075;
  }
  add_syllable(out, at + frames_of(t),
               {0.22, [=](double u) { return pitch * (0.75 + 0.4 * std::sin(PI * u)); }, {1.0, 0.25, 0.06}, 0.2},
               amp, pan);
  return t + 0.22;
}

}  // namespace

Clip render_wind(double period_s) {
  // The body of the wind is a low rush (noise through a low-pass that opens from 140 to
  // 450 Hz with each gust), with a faint howl that rises with the strongest gusts. Two
  // decorrelated noises share the gusts, the right side 0.45 s later, as if the wind
  // crossed the course.
  Rng rng(0x314D);
  const std::size_t frames = frames_of(period_s);
  const std::vector<double> gust = gusts(rng, period_s);
  const PeriodicCurve flutter(rng, frames, {41, 59, 83, 113});
  const std::vector<float> common = white(rng, frames);
  Clip out = Clip::silence(frames, true);
  const std::size_t lag = frames_of(0.45);
  for (int side = 0; side < 2; ++side) {
    const std::vector<float> own = white(rng, frames);
    std::vector<float> input(frames);
    for (std::size_t i = 0; i < frames; ++i) input[i] = common[i] + 0.7f * own[i];
    Svf floor;
    Svf rush;
    Svf rush2;
    Svf howl;
    const std::size_t offset = side == 0 ? 0 : frames - lag;
    const std::vector<float> shaped = run_periodic(input, [&](std::size_t i, double x) {
      const double g = std::clamp(gust[(i + offset) % frames] * (1.0 + 0.12 * flutter.at(i)), 0.0, 1.0);
      // Below 50 Hz is only rumble that small speakers cannot play: leave it out.
      const double body = floor.process(x, 50.0, 0.7).high;
      const double cutoff = 140.0 + 310.0 * g;
      const double low = rush2.process(rush.process(body, cutoff, 0.6).low, cutoff, 0.6).low;
      const double whistle = howl.process(x, 380.0 + 260.0 * g, 12.0).band;
      return (0.3 + 0.7 * g) * (low + 0.06 * g * whistle);
    });
    (side == 0 ? out.left : out.right) = shaped;
  }
  return out;
}

Clip render_birds(double period_s) {
  // Five species, each with its own song, pitch range, place and pace, calling at irregular
  // times over a faint rustle of leaves. The two sides are balanced in level at the end.
  Rng rng(0xB14D5);
  const std::size_t frames = frames_of(period_s);
  Clip out = Clip::silence(frames, true);
  for (int side = 0; side < 2; ++side) {
    OnePoleLow soft;
    Svf low_cut;
    const std::vector<float> bed = run_periodic(white(rng, frames), [&](std::size_t, double x) {
      return 0.012 * low_cut.process(soft.process(x, 1800.0), 500.0, 0.7).high;
    });
    (side == 0 ? out.left : out.right) = bed;
  }
  struct Bird {
    Call call;
    double pitch_hz;
    double pan;
    double amp;
    double mean_gap_s;
  };
  const Bird birds[] = {{blackbird, 2100.0, -0.55, 0.8, 5.5},
                        {great_tit, 4300.0, 0.6, 0.7, 7.0},
                        {pigeon, 520.0, 0.3, 0.25, 9.0},
                        {wren, 4600.0, -0.25, 0.55, 8.0},
                        {chaffinch, 3600.0, 0.1, 0.6, 7.5}};
  for (const Bird& bird : birds) {
    double t = rng.range(0.0, bird.mean_gap_s);
    while (t < period_s) {
      const double pitch = bird.pitch_hz * rng.range(0.92, 1.08);
      const double amp = bird.amp * rng.range(0.5, 1.0);
      const double pan = std::clamp(bird.pan + rng.range(-0.15, 0.15), -1.0, 1.0);
      const double length = bird.call(out, frames_of(t), pitch, amp, pan, rng);
      t += length + bird.mean_gap_s * rng.range(0.4, 1.6);
    }
  }
  // Balance: the louder side is brought down to the quieter one's RMS.
  const auto side_rms = [](const std::vector<float>& v) {
    double sum = 0.0;
    for (float s : v) sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(v.size(), 1)));
  };
  const double l = side_rms(out.left);
  const double r = side_rms(out.right);
  std::vector<float>& louder = l > r ? out.left : out.right;
  const double factor = std::min(l, r) / std::max(l, r);
  for (float& s : louder) s = static_cast<float>(s * factor);
  return out;
}

Clip render_rain(double period_s) {
  // Drops the ear can follow over a soft bed: a dark, gently breathing wash (200 Hz to
  // 2.5 kHz), about thirty small drops a second across the stereo field (a tick of noise,
  // a third of them with the plink of a drop on water), and now and then a heavy drip from
  // a leaf.
  Rng rng(0x4A1D);
  const std::size_t frames = frames_of(period_s);
  const PeriodicCurve swell(rng, frames, {2, 3, 5});
  Clip out = Clip::silence(frames, true);
  for (int side = 0; side < 2; ++side) {
    Svf low_cut;
    Svf high_cut;
    const std::vector<float> bed = run_periodic(white(rng, frames), [&](std::size_t i, double x) {
      const double wash = high_cut.process(low_cut.process(x, 200.0, 0.7).high, 2500.0, 0.6).low;
      return 0.09 * (1.0 + 0.25 * swell.at(i)) * wash;
    });
    (side == 0 ? out.left : out.right) = bed;
  }
  const std::size_t drops = static_cast<std::size_t>(30.0 * period_s);
  for (std::size_t d = 0; d < drops; ++d) {
    const std::size_t at = static_cast<std::size_t>(rng.uniform() * static_cast<double>(frames));
    const double size = rng.uniform();
    const double amp = 0.12 + 0.5 * size * size;
    const double pan = rng.range(-0.9, 0.9);
    Svf tick;
    const double tick_hz = rng.range(1400.0, 3400.0);
    for (std::size_t i = 0; i < frames_of(0.01); ++i) {
      const double u = static_cast<double>(i) / SAMPLE_RATE;
      out.add(at + i, amp * std::exp(-u / 0.0016) * tick.process(rng.noise(), tick_hz, 1.4).band, pan, true);
    }
    if (rng.uniform() < 0.35) {
      const double hz = rng.range(1200.0, 3000.0);
      add_partial(out, at, {hz, rng.range(0.008, 0.02), 0.3 * amp, hz * 0.75, 0.005}, pan, true);
    }
  }
  for (double t = rng.range(0.0, 1.5); t < period_s; t += rng.range(0.9, 2.6)) {
    const double hz = rng.range(700.0, 1300.0);
    add_partial(out, frames_of(t), {hz, 0.025, 0.3, hz * 0.65, 0.008}, rng.range(-0.7, 0.7), true);
  }
  return out;
}

}  // namespace brivelo::soundgen

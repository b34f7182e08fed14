// Ambience loops of the course: wind, birds and rain. Each is exactly one period long and
// periodic: slow curves have whole cycles per period, events near the end wrap to the
// start, and filters run over two periods keeping the second.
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

// Adds a sine tone of `length` frames whose frequency and amplitude follow the given
// functions of u in [0, 1], with a faint second harmonic, wrapping at the end of a loop.
void add_tone(Clip& out, std::size_t at, std::size_t length,
              const std::function<double(double)>& freq_hz,
              const std::function<double(double)>& amp, double pan) {
  double phase = 0.0;
  for (std::size_t i = 0; i < length; ++i) {
    const double u = static_cast<double>(i) / static_cast<double>(length);
    phase += 2.0 * PI * freq_hz(u) / SAMPLE_RATE;
    const double x = std::sin(phase) + 0.12 * std::sin(2.0 * phase);
    out.add(at + i, amp(u) * x, pan, true);
  }
}

// A note's swell: quick rise, rounded fall.
double note_envelope(double u) { return std::sin(PI * u) * std::min(1.0, 4.0 * u); }

}  // namespace

Clip render_wind(double period_s) {
  // Two decorrelated noises share a gust curve (the right side a little later, as if the
  // wind crossed the course); a rushing band opens up and a faint howl rises with each gust.
  Rng rng(0x314D);
  const std::size_t frames = frames_of(period_s);
  const PeriodicCurve gust(rng, frames, {2, 3, 5, 7, 11, 17});
  const PeriodicCurve drift(rng, frames, {1, 2});
  const std::vector<float> common = white(rng, frames);
  Clip out = Clip::silence(frames, true);
  const std::size_t lag = frames_of(0.45);
  for (int side = 0; side < 2; ++side) {
    const std::vector<float> own = white(rng, frames);
    std::vector<float> input(frames);
    for (std::size_t i = 0; i < frames; ++i) input[i] = common[i] + 0.7f * own[i];
    Svf rumble;
    Svf howl;
    Svf floor;
    const std::size_t offset = side == 0 ? 0 : lag;
    const std::vector<float> shaped = run_periodic(input, [&](std::size_t i, double x) {
      const double g = std::clamp(0.5 + 0.8 * gust.at(i + offset), 0.0, 1.0);
      // Below 90 Hz is only rumble that small speakers cannot play: leave it out.
      const double body = floor.process(x, 90.0, 0.7).high;
      const double low = rumble.process(body, 300.0 + 1500.0 * g, 0.6).low;
      const double band = howl.process(x, 450.0 + 550.0 * g + 80.0 * drift.at(i), 8.0).band;
      return (0.25 + 0.75 * std::pow(g, 1.5)) * (low + 0.5 * band);
    });
    (side == 0 ? out.left : out.right) = shaped;
  }
  return out;
}

Clip render_birds(double period_s) {
  // Four birds, each with its own song, pitch and place, calling at irregular times over a
  // faint bed of air in the leaves.
  Rng rng(0xB14D5);
  const std::size_t frames = frames_of(period_s);
  Clip out = Clip::silence(frames, true);
  for (int side = 0; side < 2; ++side) {
    OnePoleLow soft;
    OnePoleLow softer;
    const std::vector<float> bed = run_periodic(white(rng, frames), [&](std::size_t, double x) {
      return 0.02 * softer.process(soft.process(x, 1400.0), 2500.0);
    });
    (side == 0 ? out.left : out.right) = bed;
  }

  enum class Song { chirps, two_note, trill, warble };
  struct Bird {
    Song song;
    double base_hz;
    double pan;
    double mean_gap_s;
  };
  const Bird birds[] = {{Song::chirps, 3600.0, -0.6, 2.2},
                        {Song::two_note, 2900.0, 0.5, 3.5},
                        {Song::trill, 4200.0, 0.15, 4.5},
                        {Song::warble, 2500.0, -0.2, 5.0}};
  for (const Bird& bird : birds) {
    double t = rng.range(0.0, bird.mean_gap_s);
    while (t < period_s) {
      const double pitch = bird.base_hz * rng.range(0.88, 1.15);
      const double amp = rng.range(0.45, 1.0);
      const double pan = std::clamp(bird.pan + rng.range(-0.2, 0.2), -1.0, 1.0);
      const std::size_t at = frames_of(t);
      switch (bird.song) {
        case Song::chirps: {
          // Three to six quick upward chirps.
          const int count = 3 + static_cast<int>(rng.uniform() * 4.0);
          std::size_t start = at;
          for (int c = 0; c < count; ++c) {
            const std::size_t len = frames_of(rng.range(0.05, 0.08));
            add_tone(out, start, len, [=](double u) { return pitch * (1.0 + 0.45 * u); },
                     [=](double u) { return amp * note_envelope(u); }, pan);
            start += len + frames_of(rng.range(0.04, 0.07));
          }
          break;
        }
        case Song::two_note: {
          // "Tee-oo": a held note, then a lower falling one.
          const std::size_t first = frames_of(0.16);
          add_tone(out, at, first, [=](double u) { return pitch * (1.0 + 0.01 * std::sin(30.0 * u)); },
                   [=](double u) { return amp * note_envelope(u); }, pan);
          add_tone(out, at + first + frames_of(0.05), frames_of(0.22),
                   [=](double u) { return pitch * (0.82 - 0.08 * u); },
                   [=](double u) { return 0.8 * amp * note_envelope(u); }, pan);
          break;
        }
        case Song::trill: {
          // A fast warbling trill.
          const double len_s = rng.range(0.3, 0.5);
          add_tone(out, at, frames_of(len_s),
                   [=](double u) { return pitch * (1.0 + 0.08 * std::sin(2.0 * PI * 28.0 * len_s * u)); },
                   [=](double u) {
                     return 0.7 * amp * note_envelope(u) *
                            (0.6 + 0.4 * std::sin(2.0 * PI * 28.0 * len_s * u));
                   },
                   pan);
          break;
        }
        case Song::warble: {
          // Five notes stepping down.
          std::size_t start = at;
          for (int k = 0; k < 5; ++k) {
            const double hz = pitch * (1.0 - 0.055 * k);
            const std::size_t len = frames_of(0.085);
            add_tone(out, start, len, [=](double u) { return hz * (1.0 + 0.06 * u); },
                     [=](double u) { return amp * (1.0 - 0.1 * k) * note_envelope(u); }, pan);
            start += len + frames_of(0.035);
          }
          break;
        }
      }
      t += bird.mean_gap_s * rng.range(0.4, 1.6);
    }
  }
  return out;
}

Clip render_rain(double period_s) {
  // A steady hiss of rain that breathes slowly, with many small drops across the stereo
  // field, some ringing as they hit water, and now and then a heavy drip from a leaf.
  Rng rng(0x4A1D);
  const std::size_t frames = frames_of(period_s);
  const PeriodicCurve swell(rng, frames, {2, 3, 5});
  Clip out = Clip::silence(frames, true);
  for (int side = 0; side < 2; ++side) {
    Svf low_cut;
    Svf high_cut;
    const std::vector<float> bed = run_periodic(white(rng, frames), [&](std::size_t i, double x) {
      const double hissing = high_cut.process(low_cut.process(x, 450.0, 0.7).high, 5500.0, 0.7).low;
      return 0.3 * (1.0 + 0.25 * swell.at(i)) * hissing;
    });
    (side == 0 ? out.left : out.right) = bed;
  }
  const std::size_t drops = static_cast<std::size_t>(90.0 * period_s);
  for (std::size_t d = 0; d < drops; ++d) {
    const std::size_t at = static_cast<std::size_t>(rng.uniform() * static_cast<double>(frames));
    const double size = rng.uniform();
    const double amp = 0.05 + 0.2 * size * size * size;
    const double pan = rng.range(-0.9, 0.9);
    Svf tick;
    const double tick_hz = rng.range(2500.0, 6000.0);
    for (std::size_t i = 0; i < frames_of(0.008); ++i) {
      const double u = static_cast<double>(i) / SAMPLE_RATE;
      out.add(at + i, amp * std::exp(-u / 0.0012) * tick.process(rng.noise(), tick_hz, 1.2).band, pan,
              true);
    }
    if (rng.uniform() < 0.3) {
      const double hz = rng.range(2000.0, 4500.0);
      add_partial(out, at, {hz, rng.range(0.006, 0.016), 0.35 * amp, hz * 0.7, 0.004}, pan, true);
    }
  }
  for (double t = rng.range(0.0, 1.5); t < period_s; t += rng.range(0.8, 2.4)) {
    const double hz = rng.range(900.0, 1500.0);
    add_partial(out, frames_of(t), {hz, 0.03, 0.22, hz * 0.65, 0.008}, rng.range(-0.7, 0.7), true);
  }
  return out;
}

}  // namespace brivelo::soundgen

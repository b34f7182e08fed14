// The menu tune: sixteen bars in F major at 90 beats a minute, a breathy flute-like melody
// over a soft pad, a bright electric-piano arpeggio, a celesta answering every other bar, a
// soft shaker and a light bass, in a small hall. Air on the top (the flute's breath, the
// shaker, the celesta's high partials) keeps it light and open up to about 8 kHz. Every note's
// tail and the hall's echo past the last bar wrap to the start, so the loop is seamless.
#include <algorithm>
#include <cmath>

#include "soundgen/sounds.h"

namespace brivelo::soundgen {
namespace {

constexpr double BEATS_PER_MINUTE = 90.0;
constexpr int BEATS_PER_BAR = 4;
constexpr int BARS = 16;
// 90 beats a minute gives exactly 29400 frames a beat.
constexpr std::size_t FRAMES_PER_BEAT = static_cast<std::size_t>(SAMPLE_RATE * 60 / BEATS_PER_MINUTE);

double midi_hz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }
std::size_t beat_frame(double beat) { return static_cast<std::size_t>(std::lround(beat * FRAMES_PER_BEAT)); }

struct Chord {
  std::vector<int> notes;  // MIDI, close voicing around middle C
  int bass;                // MIDI root in the bass
  int bass_second;         // bass note on beat 3
};

// I-vi-IV-V, I-vi-ii-V, vi-IV-I-V, IV-V-I-V7: the last bar leads back to the first.
const std::vector<Chord> CHORDS = {
    {{53, 57, 60}, 41, 48}, {{53, 57, 62}, 38, 45}, {{53, 58, 62}, 46, 41}, {{52, 55, 60}, 48, 43},
    {{53, 57, 60}, 41, 48}, {{53, 57, 62}, 38, 45}, {{55, 58, 62}, 43, 50}, {{52, 55, 60}, 48, 43},
    {{53, 57, 62}, 38, 45}, {{53, 58, 62}, 46, 41}, {{53, 57, 60}, 41, 48}, {{52, 55, 60}, 48, 43},
    {{53, 58, 62}, 46, 41}, {{52, 55, 60}, 48, 43}, {{53, 57, 60}, 41, 45}, {{52, 55, 58, 60}, 48, 43},
};

struct Note {
  int midi;  // 0 is a rest
  double beats;
};

// The melody, bar by bar (each bar four beats).
const std::vector<std::vector<Note>> MELODY = {
    {{69, 1}, {72, 1}, {77, 1.5}, {76, 0.5}},  {{74, 2}, {72, 1}, {69, 1}},
    {{70, 1}, {74, 1}, {77, 1}, {74, 1}},      {{72, 2}, {70, 1}, {67, 1}},
    {{69, 1}, {72, 1}, {77, 1.5}, {79, 0.5}},  {{81, 2}, {77, 1}, {74, 1}},
    {{74, 1}, {79, 1}, {82, 1}, {81, 0.5}, {79, 0.5}}, {{76, 2}, {72, 1.5}, {0, 0.5}},
    {{77, 1.5}, {76, 0.5}, {74, 1}, {69, 1}},  {{74, 1.5}, {72, 0.5}, {70, 1}, {65, 1}},
    {{69, 1}, {72, 1}, {77, 2}},               {{76, 1}, {74, 1}, {72, 2}},
    {{74, 1}, {77, 1}, {82, 1.5}, {81, 0.5}},  {{79, 1}, {76, 1}, {72, 2}},
    {{77, 1}, {76, 0.5}, {74, 0.5}, {72, 1}, {69, 1}}, {{67, 1.5}, {69, 0.5}, {70, 2}},
};

// Dry mix and the send to the hall, both wrapping at the loop's end.
struct Mix {
  Clip dry;
  Clip send;
  void add(std::size_t frame, double x, double pan, double send_level) {
    dry.add(frame, x, pan, true);
    send.add(frame, x * send_level, pan, true);
  }
};

// Flute-like lead: soft attack, harmonics, the breath across the embouchure (noise around
// 6 kHz) and delayed vibrato.
void add_lead(Mix& mix, std::size_t at, double hz, double length_s, double amp, Rng& rng) {
  const double release_s = 0.15;
  const std::size_t frames = frames_of(length_s + release_s);
  double phase = 0.0;
  Svf breath;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / SAMPLE_RATE;
    const double vibrato = 1.0 + 0.003 * smooth_step((t - 0.2) / 0.3) * std::sin(2.0 * PI * 5.0 * t);
    phase += 2.0 * PI * hz * vibrato / SAMPLE_RATE;
    const double env = smooth_step(t / 0.05) * (1.0 - 0.2 * smooth_step(t / 1.0)) *
                       smooth_step((length_s + release_s - t) / release_s);
    const double x = std::sin(phase) + 0.3 * std::sin(2.0 * phase) + 0.14 * std::sin(3.0 * phase) +
                     0.07 * std::sin(4.0 * phase) + 0.035 * std::sin(5.0 * phase);
    // The breath is strongest as the note speaks, then settles under it.
    const double air = (0.05 + 0.1 * std::exp(-t / 0.08)) * breath.process(rng.noise(), 6000.0, 1.2).band;
    mix.add(at + i, amp * env * (x + air), 0.1, 0.35);
  }
}

// Electric piano: two-operator FM whose brightness fades faster than its level.
void add_piano(Mix& mix, std::size_t at, double hz, double amp, double pan) {
  const std::size_t frames = frames_of(1.6);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / SAMPLE_RATE;
    const double index = 0.6 + 1.4 * std::exp(-t / 0.2);
    const double w = 2.0 * PI * hz * t;
    const double env = std::min(1.0, t / 0.003) * std::exp(-t / 0.45) * smooth_step((1.6 - t) / 0.2);
    mix.add(at + i, amp * env * std::sin(w + index * std::sin(w)), pan, 0.3);
  }
}

// Pad: a soft additive tone, one voice per side, slightly detuned for width.
void add_pad(Mix& mix, std::size_t at, double hz, double length_s, double amp) {
  const double release_s = 0.9;
  const std::size_t frames = frames_of(length_s + release_s);
  for (int side = 0; side < 2; ++side) {
    const double detuned = hz * (side == 0 ? 0.9988 : 1.0012);
    const double pan = side == 0 ? -0.7 : 0.7;
    for (std::size_t i = 0; i < frames; ++i) {
      const double t = static_cast<double>(i) / SAMPLE_RATE;
      const double env = smooth_step(t / 0.5) * smooth_step((length_s + release_s - t) / release_s);
      double x = 0.0;
      for (int h = 1; h <= 5; ++h) x += std::sin(2.0 * PI * detuned * h * t) / std::pow(h, 1.6);
      mix.add(at + i, amp * env * x, pan, 0.25);
    }
  }
}

// Round bass: sine with a touch of second and third harmonic, plucked then held.
void add_bass(Mix& mix, std::size_t at, double hz, double length_s, double amp) {
  const double release_s = 0.12;
  const std::size_t frames = frames_of(length_s + release_s);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / SAMPLE_RATE;
    const double w = 2.0 * PI * hz * t;
    const double env = std::min(1.0, t / 0.008) * (0.6 + 0.4 * std::exp(-t / 0.3)) *
                       smooth_step((length_s + release_s - t) / release_s);
    mix.add(at + i, amp * env * (std::sin(w) + 0.3 * std::sin(2.0 * w) + 0.1 * std::sin(3.0 * w)),
            0.0, 0.05);
  }
}

// Celesta: a struck bar (partials 1, 3.9, 9.3 of the note, the higher ones dying faster).
void add_celesta(Mix& mix, std::size_t at, double hz, double amp, double pan) {
  const std::size_t frames = frames_of(1.2);
  const double partials[][3] = {{1.0, 1.0, 0.5}, {3.9, 0.3, 0.12}, {9.3, 0.12, 0.04}};  // ratio, level, decay s
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / SAMPLE_RATE;
    double x = 0.0;
    for (const auto& p : partials) {
      if (hz * p[0] < 0.45 * SAMPLE_RATE) x += p[1] * std::exp(-t / p[2]) * std::sin(2.0 * PI * hz * p[0] * t);
    }
    mix.add(at + i, amp * std::min(1.0, t / 0.001) * smooth_step((1.2 - t) / 0.2) * x, pan, 0.4);
  }
}

// Shaker: a short burst of bright noise (band around 7 kHz).
void add_shaker(Mix& mix, std::size_t at, double amp, double pan, Rng& rng) {
  Svf band;
  const std::size_t frames = frames_of(0.09);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / SAMPLE_RATE;
    const double env = smooth_step(t / 0.012) * std::exp(-t / 0.025);
    mix.add(at + i, amp * env * band.process(rng.noise(), 7000.0, 1.5).band, pan, 0.15);
  }
}

// A small stereo hall (Schroeder: four damped combs, two all-passes per side), run over two
// periods so its echo of the last bar is heard over the first.
std::vector<float> hall(const std::vector<float>& input, const std::vector<std::size_t>& comb_delays) {
  std::vector<std::vector<float>> combs;
  std::vector<std::size_t> comb_pos(comb_delays.size(), 0);
  std::vector<double> comb_lp(comb_delays.size(), 0.0);
  for (std::size_t d : comb_delays) combs.emplace_back(d, 0.0f);
  const std::size_t allpass_delays[] = {556, 441};
  std::vector<std::vector<float>> allpasses;
  std::size_t ap_pos[2] = {0, 0};
  for (std::size_t d : allpass_delays) allpasses.emplace_back(d, 0.0f);
  constexpr double FEEDBACK = 0.8;
  constexpr double DAMP = 0.3;
  return run_periodic(input, [&](std::size_t, double x) {
    double sum = 0.0;
    for (std::size_t c = 0; c < combs.size(); ++c) {
      const double y = combs[c][comb_pos[c]];
      comb_lp[c] = y * (1.0 - DAMP) + comb_lp[c] * DAMP;
      combs[c][comb_pos[c]] = static_cast<float>(x + comb_lp[c] * FEEDBACK);
      comb_pos[c] = (comb_pos[c] + 1) % combs[c].size();
      sum += y;
    }
    double y = sum / static_cast<double>(combs.size());
    for (int a = 0; a < 2; ++a) {
      const double held = allpasses[a][ap_pos[a]];
      allpasses[a][ap_pos[a]] = static_cast<float>(y + held * 0.5);
      ap_pos[a] = (ap_pos[a] + 1) % allpasses[a].size();
      y = held - y;
    }
    return y;
  });
}

}  // namespace

Clip render_menu_music() {
  Rng rng(0x4D05);
  const std::size_t frames = FRAMES_PER_BEAT * BEATS_PER_BAR * BARS;
  Mix mix{Clip::silence(frames, true), Clip::silence(frames, true)};
  const double beat_s = 60.0 / BEATS_PER_MINUTE;

  for (int bar = 0; bar < BARS; ++bar) {
    const double bar_beat = bar * BEATS_PER_BAR;
    const Chord& chord = CHORDS[static_cast<std::size_t>(bar)];
    for (int note : chord.notes) add_pad(mix, beat_frame(bar_beat), midi_hz(note), 4.0 * beat_s, 0.035);
    add_bass(mix, beat_frame(bar_beat), midi_hz(chord.bass), 1.9 * beat_s, 0.1);
    add_bass(mix, beat_frame(bar_beat + 2), midi_hz(chord.bass_second), 1.9 * beat_s, 0.085);
    // The shaker on every eighth, the off-beats a little firmer.
    for (int e = 0; e < 8; ++e) {
      add_shaker(mix, beat_frame(bar_beat + 0.5 * e), (e % 2 == 1 ? 0.3 : 0.18) * rng.range(0.85, 1.1), 0.45, rng);
    }
    // Every other bar the celesta answers the melody: the chord's top two octaves up, on beat 4.
    if (bar % 2 == 1) {
      add_celesta(mix, beat_frame(bar_beat + 3), midi_hz(chord.notes.back() + 24), 0.11, -0.4);
      add_celesta(mix, beat_frame(bar_beat + 3.5), midi_hz(chord.notes[1] + 24), 0.08, -0.4);
    }
    // Arpeggio in eighths, an octave above the pad: up and back down the chord.
    std::vector<int> tones = chord.notes;
    tones.push_back(chord.notes.front() + 12);
    const int order[] = {0, 1, 2, 3, 2, 1, 2, 1};
    for (int e = 0; e < 8; ++e) {
      const int note = tones[static_cast<std::size_t>(order[e]) % tones.size()] + 12;
      const double accent = (e % 2 == 0 ? 1.0 : 0.75) * rng.range(0.9, 1.05);
      add_piano(mix, beat_frame(bar_beat + 0.5 * e), midi_hz(note), 0.11 * accent, -0.35);
    }
    double beat = bar_beat;
    for (const Note& n : MELODY[static_cast<std::size_t>(bar)]) {
      if (n.midi != 0) {
        // The melody sits an octave above the written line: a light, high flute.
        add_lead(mix, beat_frame(beat), midi_hz(n.midi + 12), 0.92 * n.beats * beat_s, 0.2 * rng.range(0.92, 1.05), rng);
      }
      beat += n.beats;
    }
  }

  const std::vector<float> wet_left = hall(mix.send.left, {1116, 1188, 1277, 1356});
  const std::vector<float> wet_right = hall(mix.send.right, {1139, 1211, 1300, 1379});
  Clip out = mix.dry;
  for (std::size_t i = 0; i < frames; ++i) {
    out.left[i] += 0.6f * wet_left[i];
    out.right[i] += 0.6f * wet_right[i];
  }
  return out;
}

}  // namespace brivelo::soundgen

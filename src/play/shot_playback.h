// What a struck ball sounds like over time, shared by a round's shot and a practice shot: the
// swing, the flight 150 ms after the strike, the landing after the ball's hang time, and the
// pitch of the bounce by the lie the ball ends on. Constants and pure functions (any thread),
// and play_struck_ball, which plays them (UI thread only).
#pragma once

#include <algorithm>
#include <array>
#include <functional>

#include "game/clubs.h"
#include "game/lies.h"
#include "game/random.h"
#include "ports/audio_out.h"

namespace brivelo {

// The flight sound follows the swing by this much (ms), panned where the ball went.
inline constexpr int FLIGHT_DELAY_MS = 150;
inline constexpr double FLIGHT_GAIN = 0.8;  // linear
// The flight's playback rate is 0.9 + 0.2 * r for a draw r in [0, 1): it varies a little.
inline constexpr double FLIGHT_RATE_MIN = 0.9;
inline constexpr double FLIGHT_RATE_SPAN = 0.2;

// Hang time: metres / 200 seconds, at least 0.35 s and at most 1.6 s; the landing comes that
// long plus the flight's delay after the strike (500 ms at 70 m or less, 1750 ms from 320 m).
inline constexpr double HANG_METRES_PER_SECOND = 200.0;
inline constexpr double HANG_MIN_S = 0.35;
inline constexpr double HANG_MAX_S = 1.6;
inline constexpr double LANDING_EXTRA_S = 0.15;

// Milliseconds from the strike to the landing of a shot of `dist` metres, truncated.
inline int landing_delay_ms(double dist) {
  const double hang = std::clamp(dist / HANG_METRES_PER_SECOND, HANG_MIN_S, HANG_MAX_S);
  // The tiny allowance keeps a binary fraction like 899.9999999 from losing a whole millisecond.
  return static_cast<int>((hang + LANDING_EXTRA_S) * 1000.0 + 1e-6);
}

// Playback rate of the bounce by the lie the ball ends on: above 1 higher and shorter (a sharp
// bounce on the green), below 1 lower and longer (a dull thud in the sand).
struct LandingRate {
  Lie lie;
  double rate;
};
inline constexpr std::array<LandingRate, 5> LANDING_RATE_BY_LIE = {{
    {Lie::green, 1.15},
    {Lie::fairway, 1.0},
    {Lie::tee, 1.05},
    {Lie::rough, 0.85},
    {Lie::bunker, 0.65},
}};

// The bounce rate for a lie; 1.0 for a lie not in the table.
inline constexpr double landing_rate(Lie lie) {
  for (const LandingRate& row : LANDING_RATE_BY_LIE)
    if (row.lie == lie) return row.rate;
  return 1.0;
}

// A struck ball as it is heard.
struct StruckBall {
  const Club* club = nullptr;  // its swing sound is heard at the strike (never null)
  double dist = 0.0;           // metres travelled: the hang time
  double pan = 0.0;            // -1 (left) .. 1 (right): where it flies and lands
  bool in_water = false;       // lands with a splash, not a bounce
  double bounce_rate = 1.0;    // the bounce's playback rate (landing_rate of its lie)
};

class Timers;

// Plays the swing now and the flight FLIGHT_DELAY_MS later (its rate drawn from `draws` now),
// then at the landing the splash or the bounce, followed at once by `landed`.
void play_struck_ball(AudioOut& audio, Timers& timers, UniformSource& draws, const StruckBall& ball,
                      std::function<void()> landed);

}  // namespace brivelo

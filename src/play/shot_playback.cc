// A struck ball played out as sound, for a round's shot and a practice shot alike.
// UI thread only (see shot_playback.h).
#include "play/shot_playback.h"

#include <string>
#include <utility>

#include "play/timers.h"

namespace brivelo {

namespace {

// Landing sounds (linear gains).
constexpr double SPLASH_GAIN = 0.9;
constexpr double BOUNCE_GAIN = 0.8;

}  // namespace

void play_struck_ball(AudioOut& audio, Timers& timers, UniformSource& draws, const StruckBall& ball,
                      std::function<void()> landed) {
  audio.play_one_shot(std::string(ball.club->sound), 0.0, 1.0, 1.0);
  const double flight_rate = FLIGHT_RATE_MIN + FLIGHT_RATE_SPAN * draws.next();
  timers.after(FLIGHT_DELAY_MS, [&audio, pan = ball.pan, flight_rate] {
    audio.play_one_shot("ball_flight", pan, FLIGHT_GAIN, flight_rate);
  });
  timers.after(landing_delay_ms(ball.dist), [&audio, ball, landed = std::move(landed)] {
    if (ball.in_water) {
      audio.play_one_shot("water_splash", ball.pan, SPLASH_GAIN, 1.0);
    } else {
      audio.play_one_shot("ball_bounce", ball.pan, BOUNCE_GAIN, ball.bounce_rate);
    }
    landed();
  });
}

}  // namespace brivelo

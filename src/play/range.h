// What the hole screen plays on: the holes of a round, or the practice range. A range keeps the
// ball in play (its club and aim), tells and shows where it stands, and plays each struck ball
// out, from the strike to the ball at rest: then the next shot (the phase back to idle) or the
// hole's end. The hole screen owns the keys and the swing and asks the range for the rest, so
// a range never looks at the phase. A game of several players would take turns behind it, each
// with their own ball, club and aim: player_in_play() says whose ball it is.
// UI thread only (see play_flow.h).
#pragma once

#include <cstddef>
#include <optional>

#include "game/clubs.h"
#include "play/flow_context.h"
#include "play/phases.h"

namespace brivelo {

class Range : public StatusSource {
 public:
  // Which kind of range it is, as the shells and tests read it.
  virtual Mode mode() const = 0;
  // Whose ball is in play: 0 while one player plays alone.
  virtual std::size_t player_in_play() const { return 0; }

  // The club of the ball in play; nullptr when no club may be played (no swing then).
  virtual const Club* club() const = 0;
  // The aim of the ball in play: degrees, -AIM_LIMIT_DEG..AIM_LIMIT_DEG, positive right.
  virtual int aim() const = 0;
  // Metres from the ball in play to the flag the beacon leads to; none where there is no flag.
  virtual std::optional<double> flag_distance() const = 0;

  // The next club (the status refreshed, the club spoken).
  virtual void cycle_club() = 0;
  // Moves the aim by step degrees within the limit; gives the new aim.
  virtual int adjust_aim(int step) = 0;
  // Straightens the aim (the status refreshed, spoken).
  virtual void reset_aim() = 0;
  // Speaks everything about the ball in play (the key I).
  virtual void announce_status() = 0;

  // The swing is done (the phase is resolving): resolves the shot with power 0.05..1 and the
  // swing error -1..1, plays it out, and at the end makes the phase idle again or ends the hole.
  virtual void play_shot(double power, double swing_error) = 0;
};

}  // namespace brivelo

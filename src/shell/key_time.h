// When a key went down, on the game's clock, from the time stamp the X server put on its event:
// a press is judged by when the player made it, not by when a busy UI thread got round to it.
// The server's clock (milliseconds, wrapping at 2^32) and the game's are tied together by the
// quickest delivery seen so far: handling time less event time is never smaller than the true
// gap between the two clocks, and a key handled at once comes within a millisecond of it.
// Pure; UI thread only.
#pragma once

#include <cstdint>
#include <optional>

namespace brivelo {

class KeyTimeMapper {
 public:
  // A key handled more than this long after its event is taken as a sign that the clocks no
  // longer agree (another X server, a clock set anew): the tie is learnt again from there.
  static constexpr double MAX_DELIVERY_S = 1.0;

  // The instant, on the game's clock, of an event stamped event_ms by the server and handled at
  // handled_at (the game's clock now). Absent when the event has no time stamp (0) or the
  // clocks were found not to agree; the caller then uses handled_at. Never after handled_at.
  // Every key event, down or up, should pass through here: each one sharpens the tie.
  std::optional<double> event_time(std::uint32_t event_ms, double handled_at);

 private:
  bool _tied = false;
  std::uint32_t _last_ms = 0;      // the last time stamp seen
  std::int64_t _unwrapped_ms = 0;  // the same, counted on from the first without wrapping
  double _gap_s = 0.0;             // game clock less server clock, the smallest seen
};

}  // namespace brivelo

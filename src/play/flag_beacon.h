// The flag beacon: a short falling pulse while the player is ready to swing, whose side tells
// which way to correct the aim and whose pace rises near the flag. It runs in idle only: the
// swing's first press (or any other phase) ends it. UI thread only (see play_flow.h).
#pragma once

#include "play/flow_context.h"
#include "play/range.h"
#include "play/timers.h"

namespace brivelo {

class FlagBeacon {
 public:
  explicit FlagBeacon(FlowContext& ctx) : _ctx(ctx) {}
  // Stops any pending pulse, pulses at once towards the range's flag and keeps pulsing while
  // the phase is idle; nothing outside idle or on a range without a flag.
  void start(const Range& range);
  void stop() { _timer.cancel(); }
  bool pending() const { return _timer.pending(); }

 private:
  void _pulse(const Range& range);

  FlowContext& _ctx;
  PhaseTimer _timer{_ctx.timers, {Phase::idle}};
};

}  // namespace brivelo

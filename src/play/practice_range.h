// The practice range: any club of the bag, any number of shots, the distance and how crooked
// each flew. No hole, flag, lie, wind, rain, score, history or achievement; a round's state is
// left alone. UI thread only (see play_flow.h).
#pragma once

#include "game/clubs.h"
#include "play/flow_context.h"
#include "play/range.h"

namespace brivelo {

class PracticeRange final : public Range {
 public:
  explicit PracticeRange(FlowContext& ctx) : _ctx(ctx) {}

  // Driver aimed straight, the phase idle, the range's introduction spoken.
  void start();

  // Range
  Mode mode() const override { return Mode::practice; }
  const Club* club() const override { return _club; }
  int aim() const override { return _aim; }
  std::optional<double> flag_distance() const override { return std::nullopt; }
  // Every club of the bag, in table order, whatever a lie would allow.
  void cycle_club() override;
  int adjust_aim(int step) override;
  void reset_aim() override;
  void announce_status() override;
  void show_status() const override;
  void play_shot(double power, double swing_error) override;

 private:
  friend class PlayFlowPeer;  // tests only (src/play/testing)

  FlowContext& _ctx;
  const Club* _club = &CLUBS[0];  // Driver
  int _aim = 0;                   // degrees, -AIM_LIMIT_DEG..AIM_LIMIT_DEG, positive right
};

}  // namespace brivelo

// TEMPORARY placeholders so the play flow links while the swing, shot, completion and practice
// files are being written. Each definition is removed here as its real one lands in
// play_flow_swing.cc, play_flow_shot.cc, play_flow_completion.cc or play_flow_practice.cc;
// the file is deleted when it is empty. Nothing here is a working feature.
#include "main/play_flow.h"

namespace brivelo {

// play_flow_swing.cc
double PlayFlow::_power_wave(double, double) { return 0.0; }
void PlayFlow::start_charge() {}
void PlayFlow::_charge_tick() {}
void PlayFlow::lock_power() {}
void PlayFlow::start_timing() {}
void PlayFlow::_timing_tick() {}
void PlayFlow::swing_tap() {}

// play_flow_shot.cc
void PlayFlow::resolve_shot(double) {}
void PlayFlow::_land_shot(const ShotResult&) {}
void PlayFlow::_finish_shot_announcement(const ShotResult&) {}

// play_flow_completion.cc
void PlayFlow::complete_hole(bool, bool) {}
void PlayFlow::announce_hole_done() {}
void PlayFlow::advance() {}
void PlayFlow::finish_round() {}

// play_flow_practice.cc
void PlayFlow::show_practice() {}
void PlayFlow::resolve_practice_shot(double) {}
void PlayFlow::_land_practice_shot(const PracticeShotResult&) {}

}  // namespace brivelo

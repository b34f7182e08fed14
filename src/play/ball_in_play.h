// One player's ball in a round, as the hole screen tells and shows it: the hole's announcement,
// the status (key I and the status fields), the club and aim changes, and the sentences of a
// shot played out. Shared by a round alone and a game with friends, where each player's ball
// is told exactly as a ball alone. UI thread only (see play_flow.h).
#pragma once

#include <string>

#include "game/courses.h"
#include "game/game_state.h"
#include "game/shot.h"
#include "play/flow_context.h"

namespace brivelo {

// From the landing that holes the ball: applause, then the hole's result, then the next hole
// (or the round's end) once the result and its achievements have had time to be heard.
inline constexpr int APPLAUSE_DELAY_MS = 120;
inline constexpr int HOLE_RESULT_DELAY_MS = 700;
inline constexpr int ADVANCE_DELAY_MS = 4200;
inline constexpr double APPLAUSE_GAIN = 0.7;  // linear

// "Hoyo 1, par 4, 360 metros. {hazard} Viento: ... Palo sugerido: Driver."
std::string hole_announcement(const GameState& state);
// Everything about the ball (the key I).
std::string ball_status_text(const GameState& state);
// Sets every status field but the phase from the ball.
void show_ball_status(FlowContext& ctx, const GameState& state);
// The next club the lie allows (the status refreshed, the club or the only one allowed spoken).
void cycle_ball_club(FlowContext& ctx, GameState& state);
// Straightens the aim (the status refreshed, spoken).
void reset_ball_aim(FlowContext& ctx, GameState& state);
// "Golpe con {club}, {metres} metros. {what became of the ball}" for a shot just landed,
// followed by the green's slope the first time the ball rests on this hole's green
// (slope_told is then set).
std::string shot_announcement(const ShotResult& result, const GameState& state, bool& slope_told);

}  // namespace brivelo

// What a game with friends says: whose turn it is, each hole's and the round's results, the
// set-up's prompts and the second Escape. Sentences end in a full stop and join with a space.
// Pure functions; called from the UI thread (and from tests).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "game/friends_game.h"
#include "game/lies.h"

namespace brivelo {

// The first Escape in a game with friends: one player cannot end everyone's game by accident.
inline constexpr std::string_view FRIENDS_ESCAPE_AGAIN_TEXT =
    "Pulsa Escape otra vez para terminar la partida de todos y volver al menú principal.";

// Asking for the number of players, ahead of the first option spoken.
inline constexpr std::string_view PLAYER_COUNT_PROMPT =
    "Jugar con amigos. ¿Cuántos jugadores? Usa flecha arriba y flecha abajo para elegir entre "
    "dos y cuatro, y Enter para confirmar.";

// An option of the number of players: "3 jugadores".
std::string player_count_text(std::size_t count);

// The name of the player entered in this place (1-based) when their name is left empty:
// "Jugador 2".
std::string default_player_name(std::size_t number);

// Names joined as a sentence says them: "Ana", "Ana y Luis", "Ana, Luis y Eva"; "y" becomes
// "e" before a name that sounds with i ("Luis e Inés", "Ana e Hilario"; not "Ana y Hierro").
std::string join_names(const std::vector<std::string>& names);

// "1 metro", "143 metros"; "1 golpe", "5 golpes".
std::string metres_text(int metres);
std::string strokes_text(int strokes);

// The lie with its article: "el tee de salida", "la calle", "el rough", "el bunker de arena",
// "el green".
std::string lie_with_article(Lie lie);

// At the start of a turn: "Turno de Ana: 143 metros, en la calle." (distance to the flag
// rounded as the shot announcement rounds it).
std::string turn_announcement(const FriendsPlayer& player);

// When a player holes out, their score as a round alone tells it, with whose it is: "Ana completa
// el hoyo 3 en 4 golpes: Birdie." (the full stop follows "¡Águila!" too).
std::string holed_out_text(const FriendsPlayer& player, std::string_view score_name);

// When the last player holes out: each player's strokes on the hole and total so far, in the
// order of hole_ranking: "Resultado del hoyo 3: Ana, 3 golpes, va 1 bajo par. Luis, 4 golpes,
// va al par."
std::string hole_result_text(const FriendsGame& game);

// The winner, or those tied for first: "Gana Ana con 24 golpes, 1 bajo par." / "Empate en el
// primer puesto entre Ana y Luis, con 24 golpes, igualando el par del campo."
std::string winner_sentence(const FriendsGame& game);

// After the last hole: "Ronda terminada en {course}. {winner} Clasificación. Primer puesto: Ana,
// 24 golpes, 1 bajo par. Segundo puesto, empate entre Luis y Eva: 26 golpes, 2 sobre par."
std::string round_result_text(const FriendsGame& game);

}  // namespace brivelo

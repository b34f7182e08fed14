// Spanish phrases for rule values: wind, aim, weather, green slope, score names, and the tempo
// of the flag beacon. Phrases are fragments: callers add capitals and full stops.
// Pure functions; called from the UI thread (and from tests).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "game/courses.h"
#include "game/weather.h"

namespace brivelo {

// "calma" below 6 km/h, otherwise "{viento suave|moderado|fuerte}, {a favor|en contra|
// cruzado desde la izquierda|cruzado desde la derecha}".
std::string wind_description(const Wind& wind);

// "recta hacia la bandera" for 0, otherwise "{n} grados a la {derecha|izquierda}".
std::string aim_description(int deg);

// "{con lluvia|sin lluvia}, greens {rápidos|normales|lentos}".
std::string describe_weather(const Weather& weather);

// "el green es plano", or "el green " + the sideways and grade phrases joined by " y ".
// Starts with a lower-case letter.
std::string describe_green_slope(const Hole& hole);

// Golf name of strokes against par: "¡Albatros!" (-3 or better), "¡Águila!", "Birdie", "Par",
// "Bogey", "Doble bogey", "Triple bogey o peor" (+3 or worse).
std::string_view score_name(int strokes, int par);

// A score against par in words: "par", "3 sobre par", "2 bajo par".
std::string diff_to_par_text(std::int64_t diff);

// A round's total against par as a round's end tells it: "igualando el par del campo" at par,
// otherwise diff_to_par_text ("2 bajo par").
std::string round_diff_text(std::int64_t diff);

// Milliseconds between beacon pulses at this distance to the flag (metres): the distance is
// clamped to 5..300 m and mapped linearly onto 350..2200 ms (about 380.83 ms at 5 m).
double beacon_tempo_ms(double distance);

}  // namespace brivelo

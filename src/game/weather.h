// Wind (one per hole) and weather (one per round), and their names.
// Plain records; called from the UI thread (and from tests).
#pragma once

#include <string_view>

namespace brivelo {

struct Wind {
  int speed = 0;  // km/h, 0 to the course's wind_max
  // Degrees, -180 to 180: direction towards which the wind blows, from the line of play,
  // positive clockwise (to the player's right). 0 is a tailwind, 90 blows towards the right
  // (comes from the left), 180 and -180 are a headwind.
  int dir = 0;
};

enum class GreenSpeed : unsigned char { rapidos, normales, lentos };

struct Weather {
  bool rain = false;  // rains for the whole round; shortens every shot
  GreenSpeed green_speed = GreenSpeed::normales;
};

// Identifier text of a green speed: "rapidos", "normales", "lentos" (no accent).
std::string_view green_speed_id(GreenSpeed speed);

}  // namespace brivelo

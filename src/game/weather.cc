/*
 * Maps each green speed to its fixed identifier, with "normales" for any other value.
 */
#include "game/weather.h"

namespace brivelo {

std::string_view green_speed_id(GreenSpeed speed) {
  switch (speed) {
    case GreenSpeed::rapidos: return "rapidos";
    case GreenSpeed::lentos: return "lentos";
    case GreenSpeed::normales: break;
  }
  return "normales";
}

}  // namespace brivelo

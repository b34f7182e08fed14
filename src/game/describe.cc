/*
 * Turns wind, aim, weather, green slope and scores into Spanish fragments, and a distance into the
 * beacon's pulse interval. The functions keep no state and can be called in any order. Where a
 * phrase is picked through a chain of comparisons, the first match wins, so the order of the tests
 * matters. round_diff_text builds on diff_to_par_text and changes only the wording at par.
 */
#include "game/describe.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace brivelo {

namespace {

// Below this speed (km/h) the wind is calm; below the next ones it is soft or moderate.
constexpr int CALM_BELOW_KMH = 6;
constexpr int SOFT_BELOW_KMH = 14;
constexpr int MODERATE_BELOW_KMH = 22;
// |cos| above this is a tail- or headwind: about 31.8 degrees either side of the line.
constexpr double ALONG_LINE_COS = 0.85;

// Beacon: distances clamped to 5..300 m map linearly onto 350..2200 ms.
constexpr double BEACON_NEAR_M = 5.0;
constexpr double BEACON_FAR_M = 300.0;
constexpr double BEACON_BASE_MS = 350.0;
constexpr double BEACON_SPAN_MS = 1850.0;

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

}  // namespace

std::string wind_description(const Wind& wind) {
  if (wind.speed < CALM_BELOW_KMH) return "calma";
  std::string text = wind.speed < SOFT_BELOW_KMH       ? "viento suave"
                     : wind.speed < MODERATE_BELOW_KMH ? "viento moderado"
                                                       : "viento fuerte";
  // Direction 0 blows towards the flag and positive angles come from the left. At 30 degrees the
  // cosine is 0.87, so the wind is "a favor"; at -90 it is about 0 and the sine is -1, so it is
  // "cruzado desde la derecha".
  double tail = std::cos(radians(wind.dir));
  double cross = std::sin(radians(wind.dir));
  text += ", ";
  if (std::abs(tail) > ALONG_LINE_COS) {
    text += tail > 0 ? "a favor" : "en contra";
  } else {
    text += cross > 0 ? "cruzado desde la izquierda" : "cruzado desde la derecha";
  }
  return text;
}

std::string aim_description(int deg) {
  if (deg == 0) return "recta hacia la bandera";
  // Widened before the sign changes, because the lowest int has no positive counterpart in int.
  long long size = deg < 0 ? -static_cast<long long>(deg) : deg;
  return std::to_string(size) + " grados a la " + (deg > 0 ? "derecha" : "izquierda");
}

std::string describe_weather(const Weather& weather) {
  std::string text = weather.rain ? "con lluvia" : "sin lluvia";
  text += ", greens ";
  switch (weather.green_speed) {
    case GreenSpeed::rapidos: text += "rápidos"; break;
    case GreenSpeed::normales: text += "normales"; break;
    case GreenSpeed::lentos: text += "lentos"; break;
  }
  return text;
}

std::string describe_green_slope(const Hole& hole) {
  GreenSlope slope = hole.slope();
  std::vector<std::string_view> phrases;
  if (slope.lateral == Lateral::left) phrases.push_back("cae de derecha a izquierda");
  if (slope.lateral == Lateral::right) phrases.push_back("cae de izquierda a derecha");
  if (slope.grade == Grade::down) phrases.push_back("está cuesta abajo");
  if (slope.grade == Grade::up) phrases.push_back("está cuesta arriba");
  if (phrases.empty()) return "el green es plano";
  std::string text = "el green ";
  for (std::size_t i = 0; i < phrases.size(); ++i) {
    if (i > 0) text += " y ";
    text += phrases[i];
  }
  return text;
}

std::string_view score_name(int strokes, int par) {
  long long diff = static_cast<long long>(strokes) - par;
  // A 1 on a par 3 gives -2, an eagle; a 2 on a par 5 gives -3, an albatross.
  if (diff <= -3) return "¡Albatros!";
  if (diff == -2) return "¡Águila!";
  if (diff == -1) return "Birdie";
  if (diff == 0) return "Par";
  if (diff == 1) return "Bogey";
  if (diff == 2) return "Doble bogey";
  return "Triple bogey o peor";
}

std::string diff_to_par_text(std::int64_t diff) {
  if (diff == 0) return "par";
  if (diff > 0) return std::to_string(diff) + " sobre par";
  // Unsigned subtraction wraps modulo 2^64: -2 converts to 2^64 - 2, and 0 minus that is 2.
  const std::uint64_t amount = std::uint64_t{0} - static_cast<std::uint64_t>(diff);  // safe for the minimum
  return std::to_string(amount) + " bajo par";
}

std::string round_diff_text(std::int64_t diff) {
  return diff == 0 ? std::string("igualando el par del campo") : diff_to_par_text(diff);
}

double beacon_tempo_ms(double distance) {
  // NaN falls to the near end rather than poisoning the timer.
  double clamped = std::isnan(distance) ? BEACON_NEAR_M
                                        : std::clamp(distance, BEACON_NEAR_M, BEACON_FAR_M);
  // Divides by the far limit, not by the width of the range, so the 350 ms base itself is not
  // reached. At 150 m: 350 + 0.5 * 1850 = 1275 ms.
  return BEACON_BASE_MS + clamped / BEACON_FAR_M * BEACON_SPAN_MS;
}

}  // namespace brivelo

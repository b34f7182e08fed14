/*
 * Pins the number and text helpers to literal results, mostly through tables whose loops print the
 * failing input. The inputs sit where the helpers change branch: ties, the limits of int, broken
 * UTF-8, text without letters. The one piece of shared state touched is the process's numeric
 * locale, which its test sets back to "C".
 */
#include "game/text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

namespace brivelo {
namespace {

TEST(RoundHalfEven, RoundsToNearestWithHalvesToEven) {
  struct Case {
    double value;
    int expected;
  };
  // The parity of the floor decides a tie: -2.5 has floor -3, which is odd, so it goes up to -2,
  // while 2.5 stays at its even floor 2.
  const Case cases[] = {
      {0.0, 0},   {0.4, 0},    {0.5, 0},     {0.5000001, 1}, {1.5, 2},   {2.5, 2},
      {3.5, 4},   {2.49, 2},   {2.51, 3},    {-0.5, 0},      {-1.5, -2}, {-2.5, -2},
      {-2.6, -3}, {320.0, 320}, {89.999, 90}, {16.6667, 17},
  };
  for (const Case& c : cases) EXPECT_EQ(round_half_even(c.value), c.expected) << c.value;
}

TEST(RoundHalfEven, NanAndHugeValuesHaveDefinedAnswers) {
  EXPECT_EQ(round_half_even(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(round_half_even(1e300), std::numeric_limits<int>::max());
  EXPECT_EQ(round_half_even(-1e300), std::numeric_limits<int>::min());
  // Infinity minus its own floor is NaN, so no rounding step applies and the clamp alone gives the
  // answer.
  EXPECT_EQ(round_half_even(std::numeric_limits<double>::infinity()),
            std::numeric_limits<int>::max());
}

TEST(FormatOneDecimal, AlwaysOneDigitWithFullStop) {
  struct Case {
    double value;
    const char* expected;
  };
  // 1.95 is stored slightly below its decimal value, so it is no tie and gives 1.9; 0.25 and 0.75
  // are exact ties.
  const Case cases[] = {
      {11.0 / 6, "1.8"}, {12.0 / 6, "2.0"}, {0.0, "0.0"},    {2.0, "2.0"},  {1.95, "1.9"},
      {0.25, "0.2"},     {0.75, "0.8"},     {10.0 / 6, "1.7"}, {3.04, "3.0"}, {-0.04, "0.0"},
      {-1.25, "-1.2"},   {123.456, "123.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_one_decimal(c.value), c.expected) << c.value;
  EXPECT_EQ(format_one_decimal(std::numeric_limits<double>::quiet_NaN()), "0.0");
}

TEST(FormatOneDecimal, IgnoresTheProcessLocale) {
  // A Spanish numeric locale would write a comma with printf; the game's text must not change.
  const char* chosen = std::setlocale(LC_NUMERIC, "es_ES.UTF-8");
  // setlocale returns null and changes nothing when a locale is not installed, hence the second
  // try.
  if (chosen == nullptr) chosen = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  std::string text = format_one_decimal(11.0 / 6);
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(text, "1.8");
}

TEST(ToLowerUtf8, LowersAsciiAndSpanishLetters) {
  EXPECT_EQ(to_lower_utf8("Fuera de límites"), "fuera de límites");
  EXPECT_EQ(to_lower_utf8("Tee de salida"), "tee de salida");
  EXPECT_EQ(to_lower_utf8("ÁÉÍÓÚÜÑ"), "áéíóúüñ");
  EXPECT_EQ(to_lower_utf8("¡ÁGUILA!"), "¡águila!");
  EXPECT_EQ(to_lower_utf8(""), "");
  EXPECT_EQ(to_lower_utf8("a—B"), "a—b");  // an em dash passes through
}

TEST(ToLowerUtf8, MalformedBytesPassThrough) {
  // Decoding resumes one byte after a bad lead byte, so the Z is still lowered.
  const std::string malformed = "A\xC3\x28Z\xE2\x82";  // bad continuation, then truncated
  EXPECT_EQ(to_lower_utf8(malformed), "a\xC3\x28z\xE2\x82");
  const std::string overlong = "\xC1\x81";  // an overlong 'A' stays as it is
  EXPECT_EQ(to_lower_utf8(overlong), overlong);
}

TEST(CapitalizeUtf8, FirstLetterUpperRestLower) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // A leading digit uses up the capital's place; spaces, "¡" and "¿" do not.
  const Case cases[] = {
      {"el green es plano", "El green es plano"},
      {"el green cae de izquierda a derecha y está cuesta abajo",
       "El green cae de izquierda a derecha y está cuesta abajo"},
      {"árbol", "Árbol"},
      {"ÁRBOL GRANDE", "Árbol grande"},
      {"ñandú", "Ñandú"},
      {"¡águila!", "¡Águila!"},
      {"¿qué TAL?", "¿Qué tal?"},
      {"  hola", "  Hola"},
      {"3 GOLPES", "3 golpes"},
      {"", ""},
      {"¡!", "¡!"},
  };
  for (const Case& c : cases) EXPECT_EQ(capitalize_utf8(c.text), c.expected) << c.text;
}


}  // namespace
}  // namespace brivelo

// Text and number helpers shared by everything the game speaks or shows.
// Pure functions, independent of the C/C++ locale; called from the UI thread (and from tests).
#pragma once

#include <string>
#include <string_view>

namespace brivelo {

// Nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
// NaN gives 0; values beyond the range of int are clamped to it.
int round_half_even(double value);

// The value rounded to one decimal (ties to even on the stored binary value) and written with
// exactly one decimal digit and a full stop as separator, as the game has always spoken it:
// 11.0 / 6 -> "1.8", 2 -> "2.0", 0.25 -> "0.2". A result that rounds to zero is "0.0", never
// "-0.0". NaN gives "0.0"; infinities "inf" / "-inf".
std::string format_one_decimal(double value);

// Every letter lower-cased: ASCII and the Latin-1 letters of Spanish (Á É Í Ó Ú Ü Ñ and the
// rest of U+00C0..U+00DE). Other characters and malformed UTF-8 pass through unchanged.
std::string to_lower_utf8(std::string_view text);

// The first letter upper-cased and every other letter lower-cased (the letter cases handled by
// to_lower_utf8). Leading punctuation and spaces, such as "¡" or "¿", are kept and the first
// letter after them is the one capitalised; a text that starts with a digit gets no capital:
// "el green es plano" -> "El green es plano", "¡águila!" -> "¡Águila!", "ÁRBOL" -> "Árbol",
// "3 GOLPES" -> "3 golpes".
std::string capitalize_utf8(std::string_view text);

}  // namespace brivelo

// The keys that differ in the browser. The browser and the screen readers keep some of the
// desktop's keys for themselves (F5 reloads the page, F6 and F10 go to the browser's own bars,
// F7 toggles caret browsing, the keypad's Insert is a screen-reader key, and on a Mac F1 and F2
// need Fn while VoiceOver's Quick Nav takes the arrows), so the page gives each of those actions
// a second key; F2 tells them after the desktop's keys, in the browser only.
// The page (game.js) maps the second keys onto the desktop's key codes.
#pragma once

#include <string_view>

namespace brivelo {

inline constexpr std::string_view WEB_KEYS_TEXT =
    "En el navegador también: 1 y 2 hacen lo de F1 y F2, 5 y 6 cambian la velocidad de la voz, 7 "
    "y 8 su volumen, menos y más el volumen de los sonidos, y el cero de la fila de números deja "
    "recta la puntería. Con VoiceOver en un Mac, desactiva la navegación rápida pulsando a la vez "
    "flecha izquierda y flecha derecha. V elige entre tu lector de pantalla y la voz del "
    "navegador.";

}  // namespace brivelo

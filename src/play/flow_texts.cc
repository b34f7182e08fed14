// The play flow's shared words: the menu's rows, the controls help, the sound lessons, and
// what the player is told about the sound output, the data files and the settings.
// Any thread (see flow_texts.h).
#include "play/flow_texts.h"

#include <string>

#include "settings/settings.h"

namespace brivelo {

// The order here is the order of the rows, and a menu index points straight into it. The size is
// written out: a row added needs a larger count, while a row removed without lowering it still
// compiles and leaves an empty row at the end.
const std::array<MenuItem, 9> MENU_ITEMS = {{
    {MenuAction::play, "play", "Jugar una ronda nueva"},
    {MenuAction::practice, "practice", "Modo práctica"},
    {MenuAction::help, "help", "Controles"},
    {MenuAction::sounds, "sounds", "Aprender los sonidos del juego"},
    {MenuAction::achievements, "achievements", "Logros"},
    {MenuAction::history, "history", "Historial de puntuaciones"},
    {MenuAction::friends, "friends", "Jugar con amigos"},
    {MenuAction::calibrate, "calibrate", "Calibrar el golpe"},
    {MenuAction::quit, "quit", "Salir"},
}};

// Ends in a space, so that the text of a row can follow directly.
const std::string_view MENU_INTRO =
    "Menú principal. Usa flecha arriba y flecha abajo para moverte, y Enter o espacio para "
    "elegir. ";

// The keys and the five degrees per press are plain words here, not taken from the code that
// handles them, so a change to either has to be made in this text as well.
const std::string_view CONTROLS_TEXT =
    "Controles durante un hoyo: C cambia de palo. Flecha izquierda y flecha derecha ajustan la "
    "puntería, cinco grados por pulsación. Cero deja la puntería recta hacia la bandera. El "
    "swing se hace en tres toques de espacio. Primer toque: empieza a sonar un tono que sube y "
    "baja repitiendo, esa es la potencia. Segundo toque: lo fijás donde esté en ese momento, "
    "cuanto más arriba lo tomes, más fuerte sale. Tercer toque: durante el tictac que se mueve "
    "de lado a lado, golpeás en el instante justo, cuanto más centrado, más recto sale. I "
    "repite el estado actual del hoyo. M silencia o activa el ambiente. H o F1 repiten estos "
    "controles. Escape vuelve al menú principal. Mientras estás listo para tirar se escucha un "
    "pulso: su lado indica hacia dónde conviene corregir la puntería, y se acelera cuanto más "
    "cerca está la bandera.";

// The bounce is taught at the rates at which a landing is played on green, fairway, rough and
// bunker (rate > 1: higher and shorter).
const std::array<SoundLesson, 13> SOUND_LESSONS = {{
    {"swing_driver", 1.0,
     "Golpe con Driver: el palo más largo y potente, se usa desde el tee de salida."},
    {"swing_wood3", 1.0,
     "Golpe con Madera 3: algo menos potente que el Driver, se puede usar desde el tee o la "
     "calle."},
    {"swing_iron", 1.0,
     "Golpe con Hierro: para distancias medias, se puede usar desde la calle o el rough."},
    {"swing_short_iron", 1.0, "Golpe con Hierro corto: más preciso, para acercarse a la bandera."},
    {"swing_chip", 1.0, "Golpe con Approach: para tiros cortos y precisos cerca de la bandera."},
    {"swing_putt", 1.0, "Golpe con Putter: solo se usa en el green, para embocar la bola."},
    {"ball_flight", 1.0, "La bola silbando en el aire mientras vuela."},
    {"ball_bounce", 1.15, "La bola cayendo en el green: un rebote agudo."},
    {"ball_bounce", 1.0, "La bola cayendo en la calle: un rebote normal."},
    {"ball_bounce", 0.85, "La bola cayendo en el rough: un rebote más apagado."},
    {"ball_bounce", 0.65,
     "La bola cayendo en el bunker: un rebote grave y sordo, así se reconoce la arena."},
    {"water_splash", 1.0, "La bola cayendo al agua: implica un golpe de penalización."},
    {"applause", 1.0, "Aplausos del público cuando completas un hoyo."},
}};

// Only the last part of the path is spoken: a copy at "/data/history.json.corrupt-1" is named
// "history.json.corrupt-1", and "en la misma carpeta" stands for the rest.
std::string history_set_aside_text(const std::filesystem::path& copy) {
  return "El historial de rondas dañado quedó guardado aparte como " + copy.filename().string() +
         ", en la misma carpeta; empieza un historial nuevo.";
}

std::string friends_set_aside_text(const std::filesystem::path& copy) {
  return "El archivo dañado de las partidas con amigos quedó guardado aparte como " +
         copy.filename().string() + ", en la misma carpeta; empieza uno nuevo.";
}

// Same pattern as the two texts above, with the file name alone; the copy's path must not end in a
// separator, or the name comes out empty.
std::string achievements_set_aside_text(const std::filesystem::path& copy) {
  return "El archivo de logros dañado quedó guardado aparte como " + copy.filename().string() +
         ", en la misma carpeta; empieza uno nuevo.";
}

// For an output that was there and went away; the next text is for one that has not appeared yet.
const std::string_view SOUND_OUTPUT_LOST_TEXT =
    "Se perdió la salida de sonido; se recuperará en cuanto vuelva.";

const std::string_view SOUND_OUTPUT_MISSING_TEXT =
    "Todavía no hay salida de sonido; el sonido empezará en cuanto aparezca.";

// Names the desktop keys; where another shell uses different ones, its `speech_keys_note` is said
// after this.
const std::string_view SPEECH_KEYS_TEXT =
    "Historial y ajustes. Retroceder página repite el mensaje anterior y Avanzar página el "
    "siguiente; P va al primero guardado y U al último. F5 y F6: voz más lenta o más "
    "rápida. F7 y F8: voz más baja o más alta. F9 y F10: sonidos del juego más bajos o más altos. "
    "En el menú, Calibrar el golpe ajusta el golpe al retraso con que te llega el sonido.";

// Qualifies the F5 to F8 part of the text above: a screen reader's voice follows the reader's own
// settings.
const std::string_view SCREEN_READER_VOICE_TEXT =
    "Con tu lector de pantalla valen sus propios ajustes de voz.";

// The distances are spoken as std::to_string writes them, so the wording relies on whole-number
// fields: 30 gives "30", but a floating-point 30 would give "30.000000".
std::string club_range_text(const Club& club) {
  return "Palo: " + std::string(club.name) + ", entre " + std::to_string(club.min_dist) + " y " +
         std::to_string(club.max_dist) + " metros.";
}

namespace {

// The spoken name of a field of settings.json.
std::string_view setting_name(std::string_view field) {
  if (field == VOICE_SPEED_KEY) return "velocidad de voz";
  if (field == VOICE_VOLUME_KEY) return "volumen de voz";
  if (field == SOUND_VOLUME_KEY) return "volumen de los sonidos";
  // Whatever matches none of the keys above gets this name, so a new setting needs a test of its
  // own before this line.
  return "calibración del golpe";
}

}  // namespace

// Expects at least one field: an empty list would skip the singular form and give the plural
// sentence with no names in it. The names are spoken in the order of `fields`.
std::string settings_unusable_notice(const std::vector<std::string_view>& fields) {
  if (fields.size() == 1) {
    return "El ajuste guardado de " + std::string(setting_name(fields[0])) +
           " no se puede usar; se usa el de siempre.";
  }
  std::string names;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // The separator goes before each name but the first, and " y " only before the last. With
    // three fields: i = 0 adds none, i = 1 adds ", " (2 is not 3), i = 2 adds " y " (3 is 3), as
    // in "velocidad de voz, volumen de voz y calibración del golpe". Two fields get " y " alone. A
    // name starting with an "i" sound would need " e " instead in Spanish; none does now.
    if (i > 0) names += i + 1 == fields.size() ? " y " : ", ";
    names += setting_name(fields[i]);
  }
  return "Algunos ajustes guardados no se pueden usar: " + names + "; se usan los de siempre.";
}

}  // namespace brivelo

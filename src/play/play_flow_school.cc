// The sound school: thirteen lessons, each a spoken description and then the sound as the game
// plays it. UI thread only (see play_flow.h).
#include <string>

#include "play/play_flow.h"

namespace brivelo {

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

namespace {

constexpr int LESSON_COUNT = static_cast<int>(SOUND_LESSONS.size());
// The first lesson is presented this long after the introduction and waits behind it.
constexpr int FIRST_LESSON_DELAY_MS = 400;
// The description is heard before its sound.
constexpr int LESSON_SOUND_DELAY_MS = 1200;

const std::string_view SCHOOL_INTRO =
    "Aprender los sonidos del juego. Usa flecha arriba y flecha abajo para moverte entre los "
    "sonidos, Enter o espacio para repetir el que estás escuchando, y Escape para volver al "
    "menú principal.";

}  // namespace

void PlayFlow::show_soundschool() {
  _phase = Phase::soundschool;
  _lesson_index = 0;
  _refresh_labels();
  _speak(std::string(SCHOOL_INTRO));
  _after(FIRST_LESSON_DELAY_MS, [this] { _play_lesson(0, false); });
}

void PlayFlow::_play_lesson(int index, bool interrupt) {
  // The first-lesson timer may fire after the player has left the school.
  if (_phase != Phase::soundschool) return;
  _lesson_index = index;
  _refresh_soundschool_label();
  const SoundLesson& lesson = SOUND_LESSONS[static_cast<std::size_t>(index)];
  _speak(std::to_string(index + 1) + " de " + std::to_string(LESSON_COUNT) + ". " +
             std::string(lesson.description),
         interrupt);
  // Not tied to the school: the sound plays even if the player has moved on or left.
  std::string sound(lesson.sound);
  double rate = lesson.rate;
  _after(LESSON_SOUND_DELAY_MS, [this, sound, rate] { _audio.play_one_shot(sound, 0.0, 1.0, rate); });
}

void PlayFlow::_refresh_soundschool_label() {
  const SoundLesson& lesson = SOUND_LESSONS[static_cast<std::size_t>(_lesson_index)];
  _set_menu_label("Aprender los sonidos (" + std::to_string(_lesson_index + 1) + "/" +
                  std::to_string(LESSON_COUNT) + ")\n" + std::string(lesson.description));
}

void PlayFlow::soundschool_move(int delta) {
  _play_lesson(((_lesson_index + delta) % LESSON_COUNT + LESSON_COUNT) % LESSON_COUNT);
}

void PlayFlow::soundschool_replay() { _play_lesson(_lesson_index); }

void PlayFlow::_soundschool_keys(int key_code) {
  switch (key_code) {
    case KEY_UP:
      soundschool_move(-1);
      return;
    case KEY_DOWN:
      soundschool_move(+1);
      return;
    case KEY_HOME:
      _play_lesson(0);
      return;
    case KEY_END:
      _play_lesson(LESSON_COUNT - 1);
      return;
    case KEY_RETURN:
    case KEY_NUMPAD_ENTER:
    case KEY_SPACE:
      soundschool_replay();
      return;
    case KEY_ESCAPE:
    case KEY_BACK:
      return_to_menu();
      return;
    default:
      return;
  }
}

}  // namespace brivelo

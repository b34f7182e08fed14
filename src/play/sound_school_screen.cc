// The sound school. UI thread only (see sound_school_screen.h).
#include "play/sound_school_screen.h"

#include <string>

#include "play/flow_texts.h"
#include "play/keys.h"
#include "play/screen_switch.h"

namespace brivelo {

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

void SoundSchoolScreen::show() {
  _ctx.set_phase(Phase::soundschool);
  _index = 0;
  _ctx.refresh_labels();
  _ctx.speak(std::string(SCHOOL_INTRO));
  _first_lesson.arm(FIRST_LESSON_DELAY_MS, [this] { _play_lesson(0, false); });
}

void SoundSchoolScreen::_play_lesson(int index, bool interrupt) {
  _index = index;
  _refresh_label();
  const SoundLesson& lesson = SOUND_LESSONS[static_cast<std::size_t>(index)];
  _ctx.speak(std::to_string(index + 1) + " de " + std::to_string(LESSON_COUNT) + ". " +
                 std::string(lesson.description),
             interrupt);
  // Not tied to the school: the sound plays even if the player has moved on or left.
  std::string sound(lesson.sound);
  double rate = lesson.rate;
  _ctx.timers.after(LESSON_SOUND_DELAY_MS,
                    [this, sound, rate] { _ctx.audio.play_one_shot(sound, 0.0, 1.0, rate); });
}

void SoundSchoolScreen::_refresh_label() {
  const SoundLesson& lesson = SOUND_LESSONS[static_cast<std::size_t>(_index)];
  _ctx.set_menu_label("Aprender los sonidos (" + std::to_string(_index + 1) + "/" +
                      std::to_string(LESSON_COUNT) + ")\n" + std::string(lesson.description));
}

void SoundSchoolScreen::move(int delta) {
  _play_lesson(((_index + delta) % LESSON_COUNT + LESSON_COUNT) % LESSON_COUNT);
}

void SoundSchoolScreen::on_key(int key_code) {
  switch (key_code) {
    case KEY_UP:
      move(-1);
      return;
    case KEY_DOWN:
      move(+1);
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
      replay();
      return;
    case KEY_ESCAPE:
    case KEY_BACK:
      _screens.return_to_menu();
      return;
    default:
      return;
  }
}

}  // namespace brivelo

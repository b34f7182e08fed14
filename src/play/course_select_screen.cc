// Course selection. UI thread only (see course_select_screen.h).
#include "play/course_select_screen.h"

#include <utility>

#include "play/keys.h"
#include "play/screen_switch.h"

namespace brivelo {

// The list holds pointers only, so the courses must outlive its use here. The purpose is replaced
// too, so no callbacks stay from an earlier opening.
void CourseSelectScreen::show(std::vector<const Course*> unlocked, Purpose purpose) {
  _ctx.set_phase(Phase::courseselect);
  _options = std::move(unlocked);
  _purpose = std::move(purpose);
  _index = 0;
  _refresh_label();
  // The list must not be empty: option 0 is read through at(), which throws when there is none.
  _ctx.speak(
      "Elegí un campo. Usa flecha arriba y flecha abajo para moverte, y Enter o espacio para "
      "confirmar. " +
      _option_text(0));
}

std::string CourseSelectScreen::_option_text(std::size_t index) const {
  const Course& course = *_options.at(index);
  return std::string(course.name) + ": " + std::string(course.description);
}

void CourseSelectScreen::_refresh_label() {
  std::string text;
  for (std::size_t i = 0; i < _options.size(); ++i) {
    if (i > 0) text += '\n';
    text += i == _index ? "> " : "  ";
    text += _options[i]->name;
  }
  _ctx.set_menu_label(text);
}

void CourseSelectScreen::move(int step) {
  const auto count = static_cast<long>(_options.size());
  if (count == 0) return;
  // The remainder keeps the sign of the dividend: with 3 options, up from index 0 gives -1, which
  // the next line turns into 2. Hence the signed count.
  long next = (static_cast<long>(_index) + step) % count;
  if (next < 0) next += count;
  highlight(static_cast<std::size_t>(next));
}

void CourseSelectScreen::highlight(std::size_t index) {
  // Also covers End on an empty list, where size() - 1 wraps round to a huge index.
  if (index >= _options.size()) return;
  _index = index;
  _refresh_label();
  _ctx.speak(_option_text(_index));
}

void CourseSelectScreen::confirm(std::optional<std::size_t> index) {
  const std::size_t chosen = index.value_or(_index);
  // Checked before the music stops, so a refused index changes nothing.
  if (chosen >= _options.size()) return;
  _ctx.audio.stop_menu_music();
  // The two callbacks are tested separately, so a purpose may set just one and keep the default
  // for the other.
  if (_purpose.play) {
    _purpose.play(*_options[chosen]);
  } else {
    _screens.start_game(*_options[chosen]);
  }
}

void CourseSelectScreen::on_key(int key_code) {
  switch (key_code) {
    case KEY_UP:
      move(-1);
      return;
    case KEY_DOWN:
      move(+1);
      return;
    case KEY_HOME:
      highlight(0);
      return;
    case KEY_END:
      highlight(_options.size() - 1);
      return;
    case KEY_RETURN:
    case KEY_NUMPAD_ENTER:
    case KEY_SPACE:
      confirm();
      return;
    case KEY_ESCAPE:
      if (_purpose.back) {
        _purpose.back();
      } else {
        _screens.return_to_menu();
      }
      return;
    default:
      return;
  }
}

}  // namespace brivelo

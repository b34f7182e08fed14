// Course selection: the courses unlocked, one highlighted and spoken, and the round started on
// the one confirmed. The menu's music goes on while the player chooses.
// UI thread only (see play_flow.h).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/courses.h"
#include "play/flow_context.h"

namespace brivelo {

class ScreenSwitch;

class CourseSelectScreen {
 public:
  CourseSelectScreen(FlowContext& ctx, ScreenSwitch& screens) : _ctx(ctx), _screens(screens) {}

  void on_key(int key_code);
  // What the list is for: playing the confirmed course, and Escape.
  struct Purpose {
    std::function<void(const Course&)> play;  // after the menu music stops
    std::function<void()> back;
  };
  // Opens the course list with the first option highlighted and speaks it. Without a purpose
  // the confirmed course starts a round alone and Escape returns to the menu.
  void show(std::vector<const Course*> unlocked, Purpose purpose = {});
  // Moves the highlight by step (-1 or +1), wrapping, and speaks the option.
  void move(int step);
  // Highlights an option (an index of options()) and speaks it: Home the first, End the last.
  void highlight(std::size_t index);
  // Stops the menu music and plays the option (the highlighted one when absent).
  void confirm(std::optional<std::size_t> index = std::nullopt);

  const std::vector<const Course*>& options() const { return _options; }
  std::size_t index() const { return _index; }

 private:
  std::string _option_text(std::size_t index) const;
  void _refresh_label();

  FlowContext& _ctx;
  ScreenSwitch& _screens;
  std::vector<const Course*> _options;  // courses offered
  std::size_t _index = 0;               // the highlighted one
  Purpose _purpose;
};

}  // namespace brivelo

// How a screen hands the player over to another screen: the play flow does it, so a screen
// knows the others only by these operations. UI thread only (see play_flow.h).
#pragma once

#include <string>
#include <vector>

#include "game/courses.h"

namespace brivelo {

class ScreenSwitch {
 public:
  // The menu with its first row spoken, after the introduction when intro is true.
  virtual void show_menu(bool intro) = 0;
  // The menu current without a word: the caller says what the player hears.
  virtual void enter_menu_silently() = 0;
  // The menu label emptied, then the menu with its introduction.
  virtual void return_to_menu() = 0;
  // A round at once (one course unlocked) or the course list.
  virtual void begin_play_flow() = 0;
  // A new round on the course.
  virtual void start_game(const Course& course) = 0;
  // A game with friends: the number of players asked, then their names.
  virtual void show_friends_setup() = 0;
  // Every name entered: the game starts at once (one course unlocked) or the course list opens.
  virtual void choose_friends_course(const std::vector<std::string>& names) = 0;
  virtual void show_practice() = 0;
  virtual void show_soundschool() = 0;
  virtual void show_calibration() = 0;

 protected:
  ~ScreenSwitch() = default;
};

}  // namespace brivelo

// The sound school: thirteen lessons, each a spoken description and then the sound as the game
// plays it. The first lesson's timer runs only in the school; a lesson's sound is heard out
// even when the player has moved on. UI thread only (see play_flow.h).
#pragma once

#include "play/flow_context.h"
#include "play/timers.h"

namespace brivelo {

class ScreenSwitch;

class SoundSchoolScreen {
 public:
  SoundSchoolScreen(FlowContext& ctx, ScreenSwitch& screens) : _ctx(ctx), _screens(screens) {}

  void on_key(int key_code);
  // Enters the school: speaks its introduction and presents lesson 1 after 400 ms.
  void show();
  // Presents the previous or next lesson (delta -1 or +1), wrapping.
  void move(int delta);
  // Presents the current lesson again.
  void replay() { _play_lesson(_index); }

  int index() const { return _index; }

 private:
  // Presents a lesson, its description interrupting or, with interrupt false, queued.
  void _play_lesson(int index, bool interrupt = true);
  void _refresh_label();

  FlowContext& _ctx;
  ScreenSwitch& _screens;
  int _index = 0;  // 0..12
  PhaseTimer _first_lesson{_ctx.timers, {Phase::soundschool}};
};

}  // namespace brivelo

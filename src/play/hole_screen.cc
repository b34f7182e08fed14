// The hole screen. UI thread only (see hole_screen.h).
#include "play/hole_screen.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "game/describe.h"
#include "game/friends_texts.h"
#include "game/game_state.h"
#include "play/flow_texts.h"
#include "play/keys.h"

namespace brivelo {

namespace {

// Aim click: 80 ms triangle, 500 Hz straight ahead rising 4 Hz per degree (680 Hz at 45).
constexpr double AIM_TONE_BASE_HZ = 500.0;
constexpr double AIM_TONE_HZ_PER_DEG = 4.0;
constexpr double AIM_TONE_DURATION_S = 0.08;
constexpr double AIM_TONE_GAIN = 0.18;

}  // namespace

// The round is the range in play until another is chosen, so the status has something to show from
// the start.
HoleScreen::HoleScreen(FlowContext& ctx, std::function<void()> leave, std::function<void()> round_over)
    : _ctx(ctx), _leave(std::move(leave)), _round(ctx, _beacon, std::move(round_over)) {
  _ctx.show_status_of(*_range);
}

// The range is borrowed, not owned. The swing looks it up through _range at each use, so changing
// the pointer is enough to redirect it.
void HoleScreen::play_on(Range& range) {
  _range = &range;
  _ctx.show_status_of(range);
}

void HoleScreen::play_round(const Course& course) {
  play_on(_round);
  _round.start(course);
}

void HoleScreen::play_friends(const Course& course, const std::vector<std::string>& names) {
  play_on(_friends);
  // A new game starts with no Escape counted, so the first press only warns.
  _escape_pressed = false;
  _friends.start(course, names);
}

void HoleScreen::play_practice() {
  play_on(_practice);
  _practice.start();
}

void HoleScreen::on_key(int key_code) {
  const Phase phase = _ctx.phase();
  switch (key_code) {
    case KEY_H:
      _ctx.speak(std::string(CONTROLS_TEXT));
      return;
    case KEY_M:
      _ctx.speak(_ctx.audio.toggle_mute() ? "Ambiente silenciado." : "Ambiente activado.");
      return;
    case KEY_ESCAPE:
      // Leaving is possible only between shots; nothing of the round or the range is stored.
      if (phase == Phase::idle) _escape();
      return;
    case KEY_I:
      announce_full_status();
      return;
    case KEY_SPACE:
      // One key drives the whole swing: the first press starts the charge, the second locks the
      // power, the third times the hit. In the remaining phases it does nothing.
      if (phase == Phase::idle) {
        _swing.start_charge();
      } else if (phase == Phase::charging) {
        _swing.lock_power();
      } else if (phase == Phase::timing) {
        _swing.swing_tap();
      }
      return;
    case KEY_LEFT:
      adjust_aim(-5);
      return;
    case KEY_RIGHT:
      adjust_aim(+5);
      return;
    case KEY_0:
      reset_aim();
      return;
    case KEY_C:
      cycle_club();
      return;
    default:
      return;
  }
}

// With friends the first press only sets the flag and speaks the warning; the second leaves,
// unless other_key() cleared the flag in between. Any other range leaves at once.
void HoleScreen::_escape() {
  if (playing_friends() && !_escape_pressed) {
    _escape_pressed = true;
    _ctx.speak(std::string(FRIENDS_ESCAPE_AGAIN_TEXT));
    return;
  }
  _escape_pressed = false;
  _leave();
}

void HoleScreen::cycle_club() {
  if (_ctx.phase() == Phase::idle) _range->cycle_club();
}

void HoleScreen::adjust_aim(int step) {
  if (_ctx.phase() != Phase::idle) return;
  // Everything below uses the aim the range returns, not the step, so at the limit the click and
  // the words still tell the true aim. From 10, a step of +5 gives 15 and a click at 560 Hz; -15
  // has the same pitch, panned to the other side.
  const int aim = _range->adjust_aim(step);
  _ctx.refresh_labels();
  // The click sounds on the side of the aim (the beacon sounds on the other side).
  _ctx.audio.play_tone(ToneParams{.freq = AIM_TONE_BASE_HZ + AIM_TONE_HZ_PER_DEG * std::abs(aim),
                                  .freq_end = std::nullopt,
                                  .duration = AIM_TONE_DURATION_S,
                                  .wave = "triangle",
                                  .pan = static_cast<double>(aim) / AIM_LIMIT_DEG,
                                  .gain = AIM_TONE_GAIN});
  _ctx.speak("Puntería: " + aim_description(aim) + ".");
}

// Unlike adjust_aim(), this plays no click and speaks nothing itself: the range does the rest.
void HoleScreen::reset_aim() {
  if (_ctx.phase() == Phase::idle) _range->reset_aim();
}

}  // namespace brivelo

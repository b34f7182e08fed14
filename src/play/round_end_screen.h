// The round's end: the spoken summary (total, best, unlocked course, scorecard, statistics),
// what became of the round's store, the end-of-round achievements, then any key but a lone
// modifier back to the menu. The round itself was stored at its last hole's completion.
// UI thread only (see play_flow.h).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "game/game_state.h"
#include "play/flow_context.h"

namespace brivelo {

class ScreenSwitch;

class RoundEndScreen {
 public:
  RoundEndScreen(FlowContext& ctx, ScreenSwitch& screens) : _ctx(ctx), _screens(screens) {}

  void on_key(int key_code);
  // Speaks the round summary, stores the round if that was not done yet, and awards the
  // end-of-round achievements. The caller has stopped the hole's sounds.
  void finish(const GameState& round);
  // The window is closing before the summary: the round's achievements are unlocked without a
  // word, so the closing save stores them (nothing when no round is being stored).
  void award_silently(const GameState& round);

 private:
  // What the end of a round tells, worked out when its round was stored.
  struct RoundEnd {
    bool stored = false;               // the round is in the file
    std::optional<std::filesystem::path> history_set_aside;  // where a damaged history went
    std::string best_text;             // "¡Es tu mejor...!" or the earlier best
    std::string unlock_text;           // " ¡Desbloqueaste el campo ...!" or empty
    std::size_t rounds_before = 0;     // rounds played before this one (stored or kept)
    bool all_courses_unlocked = false; // by what the file holds after the save
  };
  // Waits for the round's store and works out its end from what it read and wrote.
  RoundEnd _take_round_end(const GameState& round);
  void _award(const GameState& round, const RoundEnd& end, bool announce);

  FlowContext& _ctx;
  ScreenSwitch& _screens;
};

}  // namespace brivelo

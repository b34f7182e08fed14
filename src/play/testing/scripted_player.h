// A scripted player for tests: plays whole rounds (and range sessions) through the key front
// end on the simulated clock, from the main menu through the course choice, every swing as
// three timed presses of Space, the holes' completion and the summary, and back to the menu.
// What it presses is decided by a Strategy; two come with it: an aimed one that reads the round
// state and times its presses for the shot it wants, and a random one (seeded) for long runs.
// Not a game feature. Single-threaded, like the game's UI thread. Tests only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "game/courses.h"
#include "game/game_state.h"
#include "play/play_flow.h"
#include "play/testing/fakes.h"

namespace brivelo::testing {

// One swing as the player performs it.
struct SwingPlan {
  int aim_steps = 0;       // presses of Right (positive) or Left (negative) before the swing
  int club_presses = 0;    // presses of C before the swing (after the aim)
  double charge_ms = 0.0;  // from the first press of Space to the second (power)
  double timing_ms = 0.0;  // from the second press to the third (swing error)
};

// Decides the next swing; called in phase idle of a round or of the range.
using Strategy = std::function<SwingPlan(const PlayFlow&)>;

// The press times that give this power (0.05..1, rising part of the wave) and this swing error
// (-1..1) with this club.
SwingPlan timed_swing(const Club& club, double power, double swing_error);

// A sound player: the club the game suggests, the power that carries the ball to within
// leave_m metres short of the flag (to the flag itself with the putter, and leave_m = 0 aims
// every shot at the flag), corrected for wind, rain and the green; the aim and the swing error
// cancel the wind's and the green's drift so the shot flies straight to the flag.
Strategy aimed_strategy(double leave_m = 4.0);

// Random presses: power and timing anywhere on their cycles, random aim steps and clubs. After
// max_random_strokes on one hole it plays aimed, so every hole ends. Deterministic per seed.
Strategy random_strategy(std::uint64_t seed, int max_random_strokes = 8);

// Queues `count` seeded uniform draws in the harness's random source, so weather, wind, jitter
// and out-of-bounds draws vary as in the game (after them every draw is the harness's fixed one).
// A round takes about 2 + 2 per hole + 2 per swing draws.
void queue_random_draws(FlowHarness& harness, std::uint64_t seed, std::size_t count);

// What one round left behind.
struct PlayedRound {
  const Course* course = nullptr;
  std::vector<ScorecardEntry> scorecard;
  int total_strokes = 0;
  int fairways_hit = 0, fairways_attempted = 0, greens_in_regulation = 0, total_putts = 0;
  bool fell_in_water = false;
  std::string summary;          // the round summary as spoken
  std::size_t first_said = 0;   // index in FakeSpeech::said of the round's first utterance
  std::size_t end_said = 0;     // one past its last, the menu's "Jugar una ronda nueva" excluded
  int swings = 0;
};

// What one game with friends left behind (the game itself stays readable through
// PlayFlow::friends_game()).
struct PlayedFriends {
  std::size_t first_said = 0;  // index in FakeSpeech::said of the set-up's first utterance
  std::size_t end_said = 0;    // one past the result's prompt
  int swings = 0;
};

// Types text into the flow as a player does, one key stroke per character: the key-down, the
// character, the key-up (each character its own physical key).
void type_text(FlowHarness& harness, std::string_view text);

// Thrown when the game does not answer as a round must (a phase never reached, a course not
// offered, a round that does not end): the test fails with the message.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What is wrong with a played round's transcript and record, checked against the rules of play
// (empty when nothing is): the six hole announcements in order, one "Sincroniza el golpe." and
// one shot announcement per swing, strokes = swings + penalty strokes, one hole result per hole
// matching the scorecard, and the summary's opening, card and closing.
std::vector<std::string> round_problems(const FakeSpeech& speech, const PlayedRound& round);

// Achievement announcements ("¡Logro desbloqueado! ...") in the transcript, in order.
std::vector<std::string> achievement_announcements(const FakeSpeech& speech);

// Long runs (hundreds of rounds on one harness) should clear harness.audio and harness.speech
// between rounds: the fakes keep every call. PlayedRound's transcript indices are taken when
// its round starts, so clearing before play_round keeps them valid.
class ScriptedPlayer {
 public:
  struct Options {
    Strategy strategy = aimed_strategy();
    int max_swings_per_round = 400;  // a round that needs more is reported as stuck
    // Presses I, H, M or F1 now and then while the ball flies or the hole completes (keys
    // that must not disturb play); M is pressed in pairs so the sound comes back on.
    bool chatter = false;
    std::uint64_t chatter_seed = 1;
  };

  explicit ScriptedPlayer(FlowHarness& harness);
  ScriptedPlayer(FlowHarness& harness, Options options);

  // From the main menu: chooses "Jugar una ronda nueva", picks `course` in the course list when
  // one is offered (it must be unlocked), plays the six holes, and returns to the menu with a
  // key once the summary has been spoken. The flow must be booted and in phase menu.
  PlayedRound play_round(const Course& course);

  // From the main menu: chooses "Jugar con amigos", the number of players, types each name
  // (a name offered from the last game cleared first), picks `course` when a list is offered,
  // plays every turn of the six holes, and returns to the menu with a key after the result.
  PlayedFriends play_friends(const Course& course, const std::vector<std::string>& names);

  // From idle on a round's first hole: plays every swing until the round is over (phase
  // roundComplete); gives the number of swings.
  int play_to_the_end();

  // One swing as planned: the aim and club presses, then Space three times on time.
  void swing(const SwingPlan& plan);

  // From the main menu: enters the range, hits `shots` shots, and leaves with Escape.
  void practice(int shots);

  // Waits on the simulated clock, timer by timer, until pred holds; throws after max_ms.
  void wait_until(const std::function<bool()>& pred, double max_ms, const char* what);

 private:
  void press(int key);
  void choose_course(const Course& course);
  void maybe_chatter();

  FlowHarness& _h;
  Options _options;
  std::mt19937_64 _chatter_random;
};

}  // namespace brivelo::testing

// Long play: many whole rounds by the scripted player on the simulated clock, from menu to
// menu, with random presses and chatter keys. Every round must add up; the heap must stay flat
// once the game is warm (no growth per round); the history must hold the last thirty rounds
// exactly; the achievements must be exactly those the rounds earned, each told once, all stored.
//
// BRIVELO_LONG_PLAY_ROUNDS sets the number of rounds (default 1000, about 15 s, also under
// AddressSanitizer; the soak test plays 3000).
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "achievements/achievements.h"
#include "game/courses.h"
#include "history/history.h"
#include "play/play_flow.h"
#include "play/testing/fakes.h"
#include "play/testing/scripted_player.h"

// Under AddressSanitizer the heap is its allocator's; it reports the bytes in use (declared
// here: GCC ships no header for it).
#if defined(__SANITIZE_ADDRESS__)
#define BRIVELO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRIVELO_ASAN 1
#endif
#endif
#ifdef BRIVELO_ASAN
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace brivelo::testing {
namespace {

constexpr std::size_t DEFAULT_ROUNDS = 1000;
// Rounds played before the heap is first measured: the history file reaches its thirty rounds
// and every container its working size.
constexpr std::size_t WARM_UP_ROUNDS = 40;
// Allowed heap growth from the warm game to the end, whatever the number of rounds (bytes).
// One round's own records are a few kilobytes; a leak of one per round over 60+ rounds shows.
constexpr std::size_t HEAP_SLACK_BYTES = 64 * 1024;
// Draws kept queued before each round: far more than a round takes, so the queue never runs
// dry, and topped up rather than added to, so the queue does not grow.
constexpr std::size_t DRAWS_QUEUED = 4000;

std::size_t rounds_to_play() {
  const char* text = std::getenv("BRIVELO_LONG_PLAY_ROUNDS");
  if (text == nullptr || *text == '\0') return DEFAULT_ROUNDS;
  return static_cast<std::size_t>(std::strtoull(text, nullptr, 10));
}

// Bytes of heap in use now.
std::size_t heap_in_use() {
#ifdef BRIVELO_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;  // small blocks in use + large blocks mapped on their own
#endif
}

std::string id_of_announcement(const std::string& text) {
  for (const AchievementDefinition& def : DEFINITIONS)
    if (unlock_announcement(def) == text) return std::string(def.id);
  return "?" + text;
}

// What a set of played rounds must have earned, from their cards alone.
struct Earned {
  bool dry = false, under_par = false, birdie = false, eagle = false, ace = false;
};

TEST(LongPlay, ThousandsOfRoundsKeepMemoryFlatAndEveryRecordRight) {
  const std::size_t rounds = rounds_to_play();
  ASSERT_GE(rounds, 3u);
  FlowHarness h;
  std::mt19937_64 draws(20261215);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  h.boot_ready();
  ScriptedPlayer::Options options;
  options.strategy = random_strategy(7, 4);
  options.chatter = true;
  options.chatter_seed = 7;
  ScriptedPlayer player(h, options);

  std::vector<PlayedRound> last;  // the most recent MAX_HISTORY_ROUNDS rounds
  std::vector<std::string> told;  // achievement announcements, in order
  Earned earned;
  std::size_t warm_heap = 0;
  std::size_t warm_armed = 0;
  const auto started = std::chrono::steady_clock::now();

  for (std::size_t i = 0; i < rounds; ++i) {
    SCOPED_TRACE("round " + std::to_string(i + 1));
    while (h.random.pending() < DRAWS_QUEUED) h.random.push({unit(draws)});
    // Courses in turn: the thirty rounds kept always include one on each, so all stay open.
    PlayedRound round = player.play_round(COURSES[i % COURSES.size()]);
    for (const std::string& p : round_problems(h.speech, round)) ADD_FAILURE() << p;
    for (const std::string& a : achievement_announcements(h.speech)) told.push_back(a);
    earned.dry = earned.dry || !round.fell_in_water;
    earned.under_par = earned.under_par || round.total_strokes < round.course->total_par();
    for (const ScorecardEntry& e : round.scorecard) {
      earned.birdie = earned.birdie || e.name == "Birdie";
      earned.eagle = earned.eagle || e.name == "¡Águila!" || e.name == "¡Albatros!";
      earned.ace = earned.ace || e.strokes == 1;
    }
    last.push_back(round);
    if (last.size() > MAX_HISTORY_ROUNDS) last.erase(last.begin());
    // The fakes' own records are the test's, not the game's: drop them between rounds.
    h.speech.said.clear();
    h.speech.said.shrink_to_fit();
    h.audio.calls.clear();
    h.audio.calls.shrink_to_fit();
    ASSERT_EQ(h.flow().phase(), Phase::menu);
    ASSERT_EQ(PlayFlowPeer::pending_timers(h.flow()), 0u) << "timers left running in the menu";
    if (HasFailure()) break;
    // The simulated clock keeps a list of every timer armed; its growth is the test's too.
    const std::size_t armed = h.time.armed().capacity() * sizeof(SimTime::Armed);
    if (i + 1 == WARM_UP_ROUNDS || (i + 1 < WARM_UP_ROUNDS && i + 1 == rounds)) {
      warm_heap = heap_in_use();
      warm_armed = armed;
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const std::size_t end_heap = heap_in_use();
  const std::size_t armed_growth = h.time.armed().capacity() * sizeof(SimTime::Armed) - warm_armed;
  std::cout << "[ long play ] " << rounds << " rounds in " << seconds << " s; heap "
            << warm_heap << " bytes after " << std::min(rounds, WARM_UP_ROUNDS) << " rounds, "
            << end_heap << " at the end (" << armed_growth << " of it the clock's timer list)\n";
  RecordProperty("rounds", static_cast<int>(rounds));
  RecordProperty("heap_growth_bytes",
                 static_cast<int>(static_cast<long long>(end_heap) -
                                  static_cast<long long>(warm_heap + armed_growth)));
  if (rounds > WARM_UP_ROUNDS) {
    EXPECT_LE(end_heap, warm_heap + armed_growth + HEAP_SLACK_BYTES) << "the heap grows with play";
  }

  // The history holds exactly the last thirty rounds, oldest first.
  const History history = load_history(h.history_path());
  ASSERT_EQ(history.size(), std::min(rounds, MAX_HISTORY_ROUNDS));
  for (std::size_t i = 0; i < history.size(); ++i) {
    EXPECT_EQ(history[i].course_id, std::string(last[i].course->id)) << i;
    EXPECT_EQ(history[i].total_strokes, last[i].total_strokes) << i;
    EXPECT_EQ(history[i].total_putts, last[i].total_putts) << i;
  }

  // Each achievement told once; told, held and stored are the same set, and the set follows
  // from what was played.
  std::set<std::string> ids;
  for (const std::string& a : told) {
    EXPECT_TRUE(ids.insert(id_of_announcement(a)).second) << "told twice: " << a;
  }
  EXPECT_EQ(h.flow().unlocked_achievements(), ids);
  EXPECT_EQ(load_unlocked(h.achievements_path()), ids);
  EXPECT_EQ(ids.contains("pies_secos"), earned.dry);
  EXPECT_EQ(ids.contains("bajo_par"), earned.under_par);
  EXPECT_EQ(ids.contains("primer_birdie"), earned.birdie);
  EXPECT_EQ(ids.contains("primera_aguila"), earned.eagle);
  EXPECT_EQ(ids.contains("hoyo_en_uno"), earned.ace);
  EXPECT_TRUE(ids.contains("explorador"));
  EXPECT_EQ(ids.contains("jugador_constante"), rounds >= 10);
  // Nothing but the two data files is left in the data folder (no temporaries, no set-asides).
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(h.dir.path()))
    files.insert(entry.path().filename().string());
  EXPECT_EQ(files, (std::set<std::string>{"achievements.json", "history.json"}));
}

}  // namespace
}  // namespace brivelo::testing

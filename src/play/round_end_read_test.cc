// The round's end reads the history once, and a very long history is stored off the UI thread
// when the shell allows it, with the same summary and the same file as when stored at once.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "game/courses.h"
#include "history/history.h"
#include "play/play_flow.h"
#include "play/testing/fakes.h"
#include "play/testing/shot_setup.h"

namespace brivelo::testing {
namespace {

const Club& PUTTER = CLUBS[5];

// Counts the openings of one file of a folder, as the kernel reports them.
class OpenCounter {
 public:
  OpenCounter(const std::filesystem::path& folder, std::string name)
      : _fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), _name(std::move(name)) {
    // Closings are watched too: the kernel merges an event into an identical one just before
    // it, so two openings in a row would otherwise count once.
    ::inotify_add_watch(_fd, folder.c_str(), IN_OPEN | IN_CLOSE);
  }
  ~OpenCounter() { ::close(_fd); }
  // Openings since the last call.
  int take() {
    int count = 0;
    alignas(inotify_event) char buffer[65536];
    for (ssize_t got; (got = ::read(_fd, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if ((event->mask & IN_OPEN) != 0 && event->len > 0 && _name == event->name) ++count;
        at += sizeof(inotify_event) + event->len;
      }
    }
    return count;
  }

 private:
  int _fd;
  std::string _name;
};

// Holes 1 to 5 played, the ball 9 m from the cup on the sixth: the next putt (power 0.5,
// straight) drops it and ends the round.
PlayFlow& last_putt_ahead(FlowHarness& h) {
  PlayFlow& flow = start_calm_round(h, COURSES[0], 5);
  GameState& s = flow.state();
  s.scorecard.clear();
  s.total_strokes = 0;
  for (int i = 0; i < 5; ++i) {
    s.scorecard.push_back({s.holes[i].number, s.holes[i].par, s.holes[i].par, "Par"});
    s.total_strokes += s.holes[i].par;
  }
  place_ball(flow, Lie::green, 9.0, PUTTER, 0, 2);
  return flow;
}

TEST(RoundEndRead, TheHistoryIsOpenedOnceAtTheRoundsEnd) {
  FlowHarness h;
  h.write_history(std::vector<StoredRound>(12, StoredRound{"campo_verde", 26}));
  PlayFlow& flow = last_putt_ahead(h);
  OpenCounter opens(h.dir.path(), "history.json");
  strike(flow, 0.5, 0.0);
  h.time.advance(4200 + 1750);
  ASSERT_EQ(flow.phase(), Phase::roundComplete);
  EXPECT_EQ(opens.take(), 1);
  EXPECT_EQ(load_history(h.history_path()).size(), 13u);
  EXPECT_NE(h.speech.said.size(), 0u);
}

// A history of about 2 MiB stored on a thread of its own gives the summary and the file that
// storing it at once gives.
TEST(RoundEndRead, ALongHistoryStoredInTheBackgroundEndsTheRoundAsAtOnce) {
  std::vector<StoredRound> long_history(8000, StoredRound{"sierra_alta", 30});
  long_history.front() = {"campo_verde", 20};
  long_history[1] = {"costa_brava", 27};
  std::vector<std::string> summaries, files;
  for (const bool background : {false, true}) {
    FlowHarness h;
    h.store_long_history_in_background = background;
    h.write_history(long_history);
    ASSERT_GT(std::filesystem::file_size(h.history_path()), std::uintmax_t{1} << 20);
    PlayFlow& flow = last_putt_ahead(h);
    strike(flow, 0.5, 0.0);
    h.press(KEY_I);  // a key right after the last putt
    h.time.advance(4200 + 1750);
    ASSERT_EQ(flow.phase(), Phase::roundComplete);
    for (const auto& s : h.speech.said)
      if (s.text.starts_with("Ronda terminada")) summaries.push_back(s.text);
    files.push_back(FlowHarness::read_file(h.history_path()));
    EXPECT_EQ(load_history(h.history_path()).size(), MAX_HISTORY_ROUNDS);
  }
  ASSERT_EQ(summaries.size(), 2u);
  EXPECT_EQ(summaries[0], summaries[1]);
  EXPECT_NE(summaries[0].find("Tu mejor resultado en este campo sigue siendo 20 golpes."), std::string::npos)
      << summaries[0];
  EXPECT_EQ(files[0], files[1]);
}

}  // namespace
}  // namespace brivelo::testing

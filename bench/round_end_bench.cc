// How soon a key pressed right after the last putt is answered when history.json is very long
// (7.9 MiB, about 33 000 rounds, written by another tool): the UI thread's time from the
// landing that holes the ball to the key's answer, with the history stored at once on the UI
// thread (background:0, the browser's way) and on a thread of its own (background:1, the
// desktop's). The aim is under 50 ms. Real time, real files; the play flow on its simulated clock.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/clubs.h"
#include "game/courses.h"
#include "play/play_flow.h"
#include "play/testing/fakes.h"
#include "play/testing/shot_setup.h"

namespace brivelo::testing {
namespace {

constexpr std::uintmax_t HISTORY_BYTES = std::uintmax_t{79} << 20;  // x 0.1: 7.9 MiB

// The text of a history of about 7.9 MiB, made once.
const std::string& long_history_text() {
  static const std::string text = [] {
    FlowHarness h;
    h.write_history(std::vector<StoredRound>(1000, StoredRound{"sierra_alta", 30}));
    const std::uintmax_t per_round = std::filesystem::file_size(h.history_path()) / 1000;
    h.write_history(std::vector<StoredRound>(HISTORY_BYTES / 10 / per_round, StoredRound{"sierra_alta", 30}));
    return FlowHarness::read_file(h.history_path());
  }();
  return text;
}

void BM_KeyAnswerAfterTheLastPutt(benchmark::State& state) {
  const bool background = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      FlowHarness h;
      h.store_long_history_in_background = background;
      FlowHarness::write_file(h.history_path(), long_history_text());
      PlayFlow& flow = start_calm_round(h, COURSES[0], 5);
      place_ball(flow, Lie::green, 9.0, CLUBS[5], 0, 2);
      strike(flow, 0.5, 0.0);  // holed at the landing
      h.time.advance(400);     // the flight sound; the landing comes later
      state.ResumeTiming();
      // Up to the landing: the hole and the round are complete, the round stored. The hole's
      // result 700 ms later is not included (on the simulated clock it would come at once).
      for (int ms = 0; ms < 2000 && flow.phase() != Phase::holeComplete; ms += 5) h.time.advance(5);
      h.press(KEY_I);  // answered here
      state.PauseTiming();
      if (flow.phase() != Phase::holeComplete) state.SkipWithError("the putt did not end the round");
      h.time.advance(4200);  // the summary, after the store
      if (flow.phase() != Phase::roundComplete) state.SkipWithError("no summary");
    }
    state.ResumeTiming();
  }
  state.counters["history_MiB"] = static_cast<double>(long_history_text().size()) / (1 << 20);
}
BENCHMARK(BM_KeyAnswerAfterTheLastPutt)->Arg(0)->Arg(1)->ArgName("background")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
}  // namespace brivelo::testing

BENCHMARK_MAIN();

// Mutated history files through load_history and save_round: no crash, no exception, and
// every history read is one the rest of the game can use.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "history/history.h"
#include "paths/testing/json_mutator.h"
#include "paths/testing/scratch_dir.h"

namespace brivelo {
namespace {

using testing::FuzzBudget;
using testing::JsonMutator;
using testing::read_bytes;
using testing::ScratchDir;
using testing::write_bytes;

constexpr std::uint64_t SEED = 0x5EED2026;
constexpr std::size_t ITERATIONS = 100000;
constexpr std::chrono::seconds TIME_BUDGET{10};
constexpr std::size_t SAVE_EVERY = 40;  // saves flush to disk: only some iterations save

std::vector<std::string> seed_files() {
  const std::string record =
      R"({"date": "2026-03-01T09:05:07", "course_id": "campo_verde", "total_strokes": 27, "total_par": 23,)"
      R"( "diff": 4, "fairways_hit": 2, "fairways_attempted": 4, "greens_in_regulation": 1, "total_putts": 11})";
  return {"[\n  " + record + "\n]",
          "[" + record + ", " + R"({"course_id": "costa_brava", "total_strokes": 22, "diff": -1, "x": [1.5, null]}])",
          R"([{"total_strokes": 30, "diff": 7, "course_id": null, "notes": "ñ \u001f \" \\"}])",
          "\xEF\xBB\xBF[{\"total_strokes\": 1, \"diff\": -2}]", "[]", "{}", "[1, 2, \"x\"]", "[{\"total_strokes\": 2"};
}

void expect_sane(const History& history) {
  for (const RoundRecord& record : history) {
    ASSERT_TRUE(record.as_read.is_object());
    EXPECT_EQ(record.as_read.at("total_strokes").get<std::int64_t>(), record.total_strokes);
    EXPECT_EQ(record.as_read.at("diff").get<std::int64_t>(), record.diff);
    if (record.course_id) {
      EXPECT_EQ(record.as_read.at("course_id").get<std::string>(), *record.course_id);
    }
  }
}

TEST(HistoryFuzzTest, MutatedFilesNeverBreakTheLoaderOrTheSave) {
  ScratchDir dir(ScratchDir::memory_parent());
  const auto path = dir / "history.json";
  JsonMutator mutator(SEED, seed_files());
  FuzzBudget budget(ITERATIONS, TIME_BUDGET);
  std::size_t readable = 0;
  while (budget.next()) {
    const std::string content = mutator.next();
    SCOPED_TRACE("iteration " + std::to_string(budget.done()));
    write_bytes(path, content);
    const History history = load_history(path);  // noexcept: an escaping exception ends the test
    expect_sane(history);
    readable += history.empty() ? 0 : 1;
    std::string report;
    EXPECT_NO_THROW(report = history_report(history));
    EXPECT_FALSE(report.empty());

    if (budget.done() % SAVE_EVERY == 0) {
      RoundRecord round;
      round.date = "2026-06-01T12:00:00";
      round.course_id = "sierra_alta";
      round.total_strokes = 24;
      round.diff = 1;
      ASSERT_TRUE(save_round(path, round));
      // Every element of an array is kept (records of the wrong shape included); anything
      // else was set aside and the history starts anew.
      const std::optional<Json> before = parse_json_text(content);
      const std::size_t elements_before = before && before->is_array() ? before->size() : 0;
      const std::string written = read_bytes(path);
      const Json after = parse_json_text(written).value_or(Json());
      ASSERT_TRUE(after.is_array());
      ASSERT_EQ(after.size(), std::min(elements_before + 1, MAX_HISTORY_ROUNDS));
      // The new round follows every element dated no later; only later-dated ones follow it,
      // and it is left out only when all thirty kept are later.
      const auto later = [&](const Json& element) {
        const auto date = element.is_object() ? element.find("date") : element.end();
        return element.is_object() && date != element.end() && date->is_string() &&
               date->get<std::string>() > round.date;
      };
      const auto at = std::find(after.begin(), after.end(), to_json(round));
      EXPECT_TRUE(std::all_of(at == after.end() ? after.begin() : at + 1, after.end(), later));
      expect_sane(load_history(path));
      // What was written reads back and is written again identically.
      EXPECT_EQ(json_text(after), written);
      for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.path() != path) std::filesystem::remove(entry.path());  // set-aside copies
      }
    }
    if (HasFailure()) break;
  }
  RecordProperty("iterations", static_cast<int>(budget.done()));
  EXPECT_GT(budget.done(), 100u);
  EXPECT_GT(readable, 0u);  // the mutations also leave usable histories, not only garbage
}

}  // namespace
}  // namespace brivelo

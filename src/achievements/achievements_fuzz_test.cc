// Mutated achievement files through load_unlocked and save_unlocked: no crash, no exception,
// and every set read is one the game can report and write back.
#include <gtest/gtest.h>

#include "achievements/achievements.h"
#include "paths/json_file.h"
#include "paths/testing/json_mutator.h"
#include "paths/testing/scratch_dir.h"

namespace brivelo {
namespace {

using testing::FuzzBudget;
using testing::JsonMutator;
using testing::read_bytes;
using testing::ScratchDir;
using testing::write_bytes;

constexpr std::uint64_t SEED = 0xAC41E7;
constexpr std::size_t ITERATIONS = 100000;
constexpr std::chrono::seconds TIME_BUDGET{10};
constexpr std::size_t SAVE_EVERY = 40;  // saves flush to disk: only some iterations save

std::vector<std::string> seed_files() {
  return {"[\n  \"bajo_par\",\n  \"primer_birdie\"\n]",
          "[\"as_del_putt\", \"bajo_par\", \"buen_conductor\", \"explorador\", \"hoyo_en_uno\","
          " \"jugador_constante\", \"pies_secos\", \"primer_birdie\", \"primera_aguila\"]",
          "[\"logro_futuro\", \"\xC3\xB1\", \"\\u001f\\\"\\\\\"]", "\xEF\xBB\xBF[\"explorador\"]", "[]", "{}",
          "[1, \"x\"]", "[\"bajo_par\""};
}

TEST(AchievementsFuzzTest, MutatedFilesNeverBreakTheLoaderOrTheSave) {
  ScratchDir dir(ScratchDir::memory_parent());
  const auto path = dir / "achievements.json";
  JsonMutator mutator(SEED, seed_files());
  FuzzBudget budget(ITERATIONS, TIME_BUDGET);
  std::size_t readable = 0;
  while (budget.next()) {
    SCOPED_TRACE("iteration " + std::to_string(budget.done()));
    write_bytes(path, mutator.next());
    AchievementSet ids = load_unlocked(path);  // noexcept: an escaping exception ends the test
    readable += ids.empty() ? 0 : 1;
    std::string report;
    EXPECT_NO_THROW(report = achievements_report(ids));
    EXPECT_TRUE(report.starts_with("Desbloqueaste ") || report.starts_with("Todavía no desbloqueaste"));

    if (budget.done() % SAVE_EVERY == 0) {
      unlock("explorador", ids);
      ASSERT_TRUE(save_unlocked(path, ids));
      EXPECT_EQ(load_unlocked(path), ids);
      const std::string written = read_bytes(path);
      EXPECT_EQ(json_text(parse_json_text(written).value_or(Json())), written);
      for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.path() != path) std::filesystem::remove(entry.path());  // set-aside copies
      }
    }
    if (HasFailure()) break;
  }
  RecordProperty("iterations", static_cast<int>(budget.done()));
  EXPECT_GT(budget.done(), 100u);
  EXPECT_GT(readable, 0u);  // the mutations also leave usable sets, not only garbage
}

}  // namespace
}  // namespace brivelo

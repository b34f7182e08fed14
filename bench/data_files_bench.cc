// Cost of the data-file operations the game runs on the UI thread: reading a full history of
// thirty rounds, saving a round (which includes flushing the file to disk), building the
// history report, and reading and writing the achievements.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "achievements/achievements.h"
#include "history/history.h"
#include "paths/testing/scratch_dir.h"

namespace brivelo {
namespace {

RoundRecord sample_round(int i) {
  RoundRecord record;
  record.date = "2026-03-01T09:05:07";
  record.course_id = i % 3 == 0 ? "campo_verde" : (i % 3 == 1 ? "costa_brava" : "sierra_alta");
  record.total_strokes = 20 + i % 9;
  record.total_par = 23;
  record.diff = record.total_strokes - 23;
  record.fairways_hit = 2;
  record.fairways_attempted = 4;
  record.greens_in_regulation = 3;
  record.total_putts = 11;
  return record;
}

void fill_history(const std::filesystem::path& path) {
  for (int i = 0; i < static_cast<int>(MAX_HISTORY_ROUNDS); ++i) save_round(path, sample_round(i));
}

void BM_LoadHistory30(benchmark::State& state) {
  testing::ScratchDir dir;
  const auto path = dir / "history.json";
  fill_history(path);
  for (auto _ : state) benchmark::DoNotOptimize(load_history(path));
}
BENCHMARK(BM_LoadHistory30);

// Temporary folder (usually a disk): dominated by fsync of the file and of its folder.
void BM_SaveRoundOnto30(benchmark::State& state) {
  testing::ScratchDir dir;
  const auto path = dir / "history.json";
  fill_history(path);
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(save_round(path, sample_round(i++)));
}
BENCHMARK(BM_SaveRoundOnto30)->Unit(benchmark::kMillisecond);

// A history the game did not cap (written by hand or by another tool): 7.9 MiB, about 31 000
// rounds, just under the reader's bound.
std::filesystem::path write_large_history(const testing::ScratchDir& dir) {
  const auto path = dir / "history.json";
  constexpr std::size_t TARGET_BYTES = std::size_t{79} << 20;  // x 0.1: 7.9 MiB
  Json array = Json::array();
  for (int i = 0; i < 1000; ++i) array.push_back(to_json(sample_round(i)));
  const std::size_t per_round = json_text(array).size() / 1000 + 1;
  for (int i = 1000; array.size() * per_round < TARGET_BYTES / 10; ++i) array.push_back(to_json(sample_round(i)));
  const std::string text = json_text(array);
  FILE* out = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
  return path;
}

void BM_LoadHistoryLarge(benchmark::State& state) {
  testing::ScratchDir dir;
  const auto path = write_large_history(dir);
  for (auto _ : state) benchmark::DoNotOptimize(load_history(path));
}
BENCHMARK(BM_LoadHistoryLarge)->Unit(benchmark::kMillisecond);

void BM_HistoryReport30(benchmark::State& state) {
  History history;
  for (int i = 0; i < static_cast<int>(MAX_HISTORY_ROUNDS); ++i) history.push_back(sample_round(i));
  for (auto _ : state) benchmark::DoNotOptimize(history_report(history));
}
BENCHMARK(BM_HistoryReport30);

void BM_LoadUnlockedAll(benchmark::State& state) {
  testing::ScratchDir dir;
  const auto path = dir / "achievements.json";
  AchievementSet all;
  for (const AchievementDefinition& definition : DEFINITIONS) all.emplace(definition.id);
  save_unlocked(path, all);
  for (auto _ : state) benchmark::DoNotOptimize(load_unlocked(path));
}
BENCHMARK(BM_LoadUnlockedAll);

}  // namespace
}  // namespace brivelo

BENCHMARK_MAIN();

// libFuzzer entry for the data-file loaders, built only with clang and -DBRIVELO_LIBFUZZER=ON:
//   build-fuzz/src/achievements/data_files_fuzzer -max_total_time=60 corpus/
// Each input is stored as history.json, achievements.json and friends.json and read back
// through the game's loaders; a parsed value must be written and read again unchanged.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "achievements/achievements.h"
#include "history/friends_history.h"
#include "history/history.h"
#include "paths/json_file.h"

namespace {

const std::filesystem::path& scratch_dir() {
  static const std::filesystem::path dir = [] {
    std::error_code error;  // files in memory where possible: the fuzzer writes three per input
    std::string pattern = std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm/brivelo-fuzz-XXXXXX"
                                                                           : "/tmp/brivelo-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brivelo;
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  const auto history_file = scratch_dir() / "history.json";
  std::ofstream(history_file, std::ios::binary | std::ios::trunc) << bytes;
  const History history = load_history(history_file);
  if (history_report(history).empty()) std::abort();

  const auto achievements_file = scratch_dir() / "achievements.json";
  std::ofstream(achievements_file, std::ios::binary | std::ios::trunc) << bytes;
  if (achievements_report(load_unlocked(achievements_file)).empty()) std::abort();

  const auto friends_file = scratch_dir() / "friends.json";
  std::ofstream(friends_file, std::ios::binary | std::ios::trunc) << bytes;
  for (const FriendsGame& game : read_friends_file(friends_file).games) {
    if (friends_game_sentence(game).empty()) std::abort();
  }

  if (const std::optional<Json> value = parse_json_text(bytes)) {
    const std::string text = json_text(*value);
    if (parse_json_text(text) != value) std::abort();
  }
  return 0;
}

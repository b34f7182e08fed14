// Test helper: what Python's json module makes of a JSON text, the reference for the layout of
// the game's data files. Header-only; used by the data-file tests on the test's thread.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

namespace brivelo::testing {

// json.dumps(json.loads(text), indent=2, ensure_ascii=False), or nothing when python3 cannot be
// run or rejects the text. Bytes in and out go through files, so nothing is re-encoded.
inline std::optional<std::string> python_json_dumps(const std::string& text) {
  namespace fs = std::filesystem;
  std::string folder_name = (fs::temp_directory_path() / "brivelo-oracle-XXXXXX").string();
  if (::mkdtemp(folder_name.data()) == nullptr) return std::nullopt;
  const fs::path folder(folder_name);
  const fs::path input = folder / "in.json";
  const fs::path output = folder / "out.json";
  std::ofstream(input, std::ios::binary) << text;

  static constexpr const char* CODE =
      "import json, sys\n"
      "with open(sys.argv[1], encoding='utf-8') as f: value = json.loads(f.read())\n"
      "with open(sys.argv[2], 'w', encoding='utf-8', newline='') as f:\n"
      "    f.write(json.dumps(value, indent=2, ensure_ascii=False))\n";
  const pid_t child = ::fork();
  if (child == 0) {
    ::execlp("python3", "python3", "-c", CODE, input.c_str(), output.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  std::optional<std::string> result;
  if (child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    std::ifstream in(output, std::ios::binary);
    result = std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::remove_all(folder);
  return result;
}

// True when python3 can be started at all.
inline bool python_available() { return python_json_dumps("[]").has_value(); }

}  // namespace brivelo::testing

#include "shell/command_line.h"

namespace brivelo {

namespace {

constexpr std::string_view USAGE = "uso: brivelo [--version]";

}  // namespace

std::string_view game_version() { return BRIVELO_VERSION; }

CommandLine parse_command_line(const std::vector<std::string>& args) {
  if (args.empty()) return {};
  if (args.size() == 1 && args[0] == "--version") {
    return {CommandAction::version, "brivelo " + std::string(game_version()) + "\n", "", 0};
  }
  // Name the first thing the game did not understand, so a typo is easy to see.
  const std::string& odd = args[0] == "--version" ? args[1] : args[0];
  return {CommandAction::usage, "",
          "brivelo: no se entiende «" + odd + "»; " + std::string(USAGE) + "\n",
          EXIT_BAD_USAGE};
}

}  // namespace brivelo

// The game's command line: `--version` is its only option. Pure: no output, no toolkit; main()
// acts on the answer before the toolkit starts, so `brivelo --version` works without a display.
// Called once, from main(), on the thread that starts the game.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brivelo {

enum class CommandAction {
  play,     // no arguments: start the game
  version,  // `--version`: print the version and end
  usage,    // anything else: say how to call the game and end
};

struct CommandLine {
  CommandAction action = CommandAction::play;
  std::string out;      // what to write on standard output ("" for nothing)
  std::string err;      // what to write on standard error ("" for nothing)
  int exit_status = 0;  // what the process ends with when action is not play
};

// Exit status of a command line the game does not take (the usual one for bad usage).
inline constexpr int EXIT_BAD_USAGE = 2;

// The game's version, from the project's own version number.
std::string_view game_version();

// What to do for `args` (the arguments after the program's name). Never fails: anything it
// does not know gets the one-line usage message on `err` and EXIT_BAD_USAGE.
CommandLine parse_command_line(const std::vector<std::string>& args);

}  // namespace brivelo

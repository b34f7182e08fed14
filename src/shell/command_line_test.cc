/*
 * Checks what parse_command_line decides for an argument list that leaves out the program name.
 * The result comes back as a value holding the action, the text for each output stream and the
 * exit status, so the tests compare fields and capture no output. They cover the empty list, the
 * one accepted option and a table of rejected lists.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace brivelo {
namespace {

TEST(CommandLineTest, NoArgumentsPlaysTheGame) {
  const CommandLine line = parse_command_line({});
  EXPECT_EQ(line.action, CommandAction::play);
  EXPECT_EQ(line.out, "");
  EXPECT_EQ(line.err, "");
  EXPECT_EQ(line.exit_status, 0);
}

TEST(CommandLineTest, VersionPrintsTheProjectVersionOnStandardOutput) {
  const CommandLine line = parse_command_line({"--version"});
  EXPECT_EQ(line.action, CommandAction::version);
  EXPECT_EQ(line.out, "brivelo " + std::string(game_version()) + "\n");
  EXPECT_EQ(line.err, "");
  EXPECT_EQ(line.exit_status, 0);
  // Debian's version rules need a digit first; the project numbers its releases x.y.z.
  EXPECT_TRUE(std::regex_match(std::string(game_version()), std::regex(R"(\d+\.\d+\.\d+)")))
      << game_version();
}

struct BadCase {
  std::vector<std::string> args;
  std::string named;  // the argument the message must name
};

TEST(CommandLineTest, AnythingElseGetsOneUsageLineOnStandardErrorAndStatusTwo) {
  // With two arguments, the message names the first unless that is a valid --version, and then the
  // second: {"--version", "extra"} names extra, but {"--display", ":1"} names --display.
  const BadCase cases[] = {
      {{"--help"}, "--help"},
      {{"-h"}, "-h"},
      {{"-v"}, "-v"},
      {{"--Version"}, "--Version"},
      {{"--version=1"}, "--version=1"},
      {{"version"}, "version"},
      {{""}, ""},
      {{"--version", "--version"}, "--version"},
      {{"--version", "extra"}, "extra"},
      {{"partida.json", "--version"}, "partida.json"},
      {{"--display", ":1"}, "--display"},
  };
  for (const BadCase& c : cases) {
    const CommandLine line = parse_command_line(c.args);
    // Every row shares the expectations below, so the trace tells which argument list failed.
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(line.action, CommandAction::usage);
    EXPECT_EQ(line.exit_status, 2);
    EXPECT_EQ(line.out, "");
    EXPECT_EQ(line.err, "brivelo: no se entiende «" + c.named + "»; uso: brivelo [--version]\n");
  }
}

}  // namespace
}  // namespace brivelo

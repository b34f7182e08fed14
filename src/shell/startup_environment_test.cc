/*
 * Runs reserve_startup_environment on the test process's own environment and checks which of the
 * three names end up present, with what value, and that later changes to them leave the other
 * entries in place. Values are read through getenv, positions from the environ array itself, since
 * a moved entry looks the same to getenv. The fixture starts each test with the three names unset.
 */
#include "shell/startup_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "shell/self_voicing.h"

extern char** environ;

namespace brivelo {
namespace {

// Sets the three names as a case needs them and puts back what the test process had.
class StartupEnvironmentTest : public ::testing::Test {
 protected:
  static constexpr const char* NAMES[] = {FILENAME_ENCODING_VARIABLE, STARTUP_ID_VARIABLE,
                                          NO_AT_BRIDGE_VARIABLE};

  void SetUp() override {
    for (const char* name : NAMES) {
      const char* value = std::getenv(name);
      // Copied before unsetenv, and kept as an optional so that restoring tells a name set to an
      // empty value from an absent one.
      _saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (std::size_t i = 0; i < std::size(NAMES); ++i) {
      if (_saved[i]) {
        setenv(NAMES[i], _saved[i]->c_str(), 1);
      } else {
        unsetenv(NAMES[i]);
      }
    }
  }

  static std::optional<std::string> value(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  }
  // The entry pointers in array order. Vectors of them compare addresses, not text, so a replaced
  // or shifted entry makes two snapshots differ.
  static std::vector<char*> entries() {
    std::vector<char*> all;
    for (char** e = environ; *e != nullptr; ++e) all.push_back(*e);
    return all;
  }

 private:
  std::vector<std::optional<std::string>> _saved;
};

TEST_F(StartupEnvironmentTest, MakesTheToolkitsNamesPresentAndEmpty) {
  reserve_startup_environment(/*may_hide_from_bus=*/true);
  EXPECT_EQ(value(FILENAME_ENCODING_VARIABLE), "");
  EXPECT_EQ(value(NO_AT_BRIDGE_VARIABLE), "");
  // A launcher's name is never made up.
  EXPECT_EQ(value(STARTUP_ID_VARIABLE), std::nullopt);
}

TEST_F(StartupEnvironmentTest, LeavesThePlayersValuesAndAnUnneededBridgeNameAlone) {
  setenv(FILENAME_ENCODING_VARIABLE, "ISO-8859-15", 1);
  reserve_startup_environment(/*may_hide_from_bus=*/false);
  EXPECT_EQ(value(FILENAME_ENCODING_VARIABLE), "ISO-8859-15");
  EXPECT_EQ(value(NO_AT_BRIDGE_VARIABLE), std::nullopt);
}

TEST_F(StartupEnvironmentTest, ALaunchersStartupIdIsLastSoThatTakingItAwayMovesNothingElse) {
  setenv(STARTUP_ID_VARIABLE, "launcher-42_TIME1234", 1);
  setenv("BRIVELO_TEST_AFTER_THE_ID", "x", 1);  // an entry after it, as a launcher may leave
  reserve_startup_environment(/*may_hide_from_bus=*/true);
  EXPECT_EQ(value(STARTUP_ID_VARIABLE), "launcher-42_TIME1234");
  const std::vector<char*> before = entries();
  ASSERT_EQ(std::string(before.back()), std::string(STARTUP_ID_VARIABLE) + "=launcher-42_TIME1234");

  unsetenv(STARTUP_ID_VARIABLE);  // what GDK does as it opens the display
  std::vector<char*> after = entries();
  // With the id last, [A, id] becomes [A], and putting the id's pointer back gives [A, id] again.
  // Had the array been [id, A], the result would be [A, A] and the comparison would fail.
  after.push_back(before.back());
  EXPECT_EQ(after, before) << "an entry moved when the startup id was taken away";
  unsetenv("BRIVELO_TEST_AFTER_THE_ID");
}

TEST_F(StartupEnvironmentTest, LaterWritesReplaceValuesWithoutMovingTheEnvironment) {
  reserve_startup_environment(/*may_hide_from_bus=*/true);
  // Taken after the reservation, which may itself reallocate the array when it adds names.
  char** const array = environ;
  const std::vector<char*> names_before = entries();

  setenv(FILENAME_ENCODING_VARIABLE, "UTF-8", 1);  // what wxWidgets does as it starts
  apply_voice_decision({.hide_from_bus = true});  // the voice's decision, made after the watch
  EXPECT_EQ(environ, array) << "the environment's array was reallocated";
  EXPECT_EQ(entries().size(), names_before.size());
  EXPECT_EQ(value(FILENAME_ENCODING_VARIABLE), "UTF-8");
  EXPECT_EQ(value(NO_AT_BRIDGE_VARIABLE), "1");
}

}  // namespace
}  // namespace brivelo

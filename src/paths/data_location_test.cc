#include "paths/data_location.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "paths/testing/scratch_dir.h"

namespace brivelo {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::write_bytes;

TEST(PersonalDataDirTest, XdgDataHomeThenHome) {
  struct Case {
    const char* xdg;
    const char* home;
    std::optional<fs::path> expected;
  };
  const Case cases[] = {
      {"/x/data", "/home/ana", fs::path("/x/data/brivelo")},
      {nullptr, "/home/ana", fs::path("/home/ana/.local/share/brivelo")},
      {"", "/home/ana", fs::path("/home/ana/.local/share/brivelo")},          // empty: unset
      {"relative/data", "/home/ana", fs::path("/home/ana/.local/share/brivelo")},  // relative: ignored
      {nullptr, nullptr, std::nullopt},
      {nullptr, "not/absolute", std::nullopt},
      {"/x/data", nullptr, fs::path("/x/data/brivelo")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " | " + (c.home ? c.home : "(unset)"));
    EXPECT_EQ(personal_data_dir(c.xdg, c.home), c.expected);
  }
}

// A folder that nothing can be written into, even by root: its path runs through a plain file.
fs::path blocked(const ScratchDir& scratch) {
  write_bytes(scratch / "plain-file", "x");
  return scratch / "plain-file" / "folder";
}

TEST(ChooseDataLocationTest, EachCandidateInItsTurn) {
  enum class Personal { absent, exists, makeable, blocked, none };
  struct Case {
    const char* name;
    bool beside_writable;
    Personal personal;
    bool expect_personal;
    bool expect_made;
    bool expect_writable;
  };
  const Case cases[] = {
      {"beside writable, no personal folder yet", true, Personal::makeable, false, false, true},
      {"an existing personal folder is read first", true, Personal::exists, true, false, true},
      {"beside read-only: the personal folder is made", false, Personal::makeable, true, true, true},
      {"beside read-only, personal folder already there", false, Personal::exists, true, false, true},
      {"nothing writable, no personal folder possible", false, Personal::blocked, false, false, false},
      {"nothing writable, no home at all", false, Personal::none, false, false, false},
      {"beside writable, no home at all", true, Personal::none, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    const fs::path beside = c.beside_writable ? scratch / "game" : blocked(scratch);
    if (c.beside_writable) fs::create_directory(beside);
    std::optional<fs::path> personal;
    switch (c.personal) {
      case Personal::absent:
      case Personal::makeable: personal = scratch / "home" / ".local" / "share" / "brivelo"; break;
      case Personal::exists:
        personal = scratch / "data" / "brivelo";
        fs::create_directories(*personal);
        break;
      case Personal::blocked: personal = blocked(scratch) / "brivelo"; break;
      case Personal::none: break;
    }

    const DataLocation location = choose_data_location(beside, personal);
    EXPECT_EQ(location.personal, c.expect_personal);
    EXPECT_EQ(location.dir, c.expect_personal ? *personal : beside);
    EXPECT_EQ(location.made_now, c.expect_made);
    EXPECT_EQ(location.writable, c.expect_writable);
    EXPECT_EQ(location.writable, folder_writable(location.dir));
    if (c.expect_made) {
      struct stat info {};
      ASSERT_EQ(::stat(personal->c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0700u) << "the personal folder is private to the player";
    }
    if (personal && !c.expect_personal && c.personal == Personal::makeable) {
      EXPECT_FALSE(fs::exists(*personal)) << "nothing is made while the executable's folder serves";
    }
    // The choice leaves nothing behind in either folder.
    if (c.beside_writable) {
      EXPECT_TRUE(fs::is_empty(beside));
    }
    if (location.personal && location.writable) {
      EXPECT_TRUE(fs::is_empty(location.dir));
    }

    // A second run makes the same choice and does not count the folder as new.
    const DataLocation again = choose_data_location(beside, personal);
    EXPECT_EQ(again.dir, location.dir);
    EXPECT_FALSE(again.made_now);
  }
}

// Two copies starting together on a first run: the one whose mkdir finds the folder just made
// by the other looks again and uses it, rather than count nothing as writable.
TEST(ChooseDataLocationTest, APersonalFolderMadeMeanwhileByAnotherCopyIsUsed) {
  ScratchDir scratch;
  const fs::path beside = blocked(scratch);
  const fs::path personal = scratch / "home" / ".local" / "share" / "brivelo";
  int looks = 0;
  const DataLocation location = choose_data_location(beside, personal, [&] {
    ++looks;
    fs::create_directories(personal);  // the other copy's mkdir comes first
  });
  EXPECT_EQ(looks, 1);
  EXPECT_EQ(location.dir, personal);
  EXPECT_TRUE(location.personal);
  EXPECT_TRUE(location.writable);
  EXPECT_FALSE(location.made_now) << "the other copy made it, and tells its player";
}

// Under /usr only the package manager writes: a game there (run by root, who could write it)
// keeps its files in the personal folder.
TEST(ChooseDataLocationTest, NeverBesideAnExecutableUnderUsr) {
  const struct {
    const char* dir;
    bool system;
  } cases[] = {{"/usr", true},           {"/usr/lib/brivelo", true}, {"/usr/local/games/brivelo", true},
               {"/usr/../opt/x", false}, {"/opt/brivelo", false},    {"/home/ana/usr/brivelo", false},
               {"/usrlocal/b", false},   {"usr/lib", false}};
  for (const auto& c : cases) EXPECT_EQ(is_system_folder(c.dir), c.system) << c.dir;

  // A writable folder standing for /usr/lib/brivelo: is_system_folder decides, so the choice is
  // shown with the real /usr/lib (root may write it, and must not).
  ScratchDir scratch;
  const fs::path personal = scratch / "root-home" / ".local" / "share" / "brivelo";
  const DataLocation location = choose_data_location("/usr/lib", personal);
  EXPECT_EQ(location.dir, personal);
  EXPECT_TRUE(location.made_now);
  EXPECT_TRUE(location.writable);
}

TEST(ChooseDataLocationTest, SameForTheWholeRun) {
  ScratchDir personal_parent;  // whatever is chosen, the player's real home stays untouched
  ::setenv("XDG_DATA_HOME", personal_parent.path().c_str(), 1);
  const DataLocation& first = data_location();
  EXPECT_EQ(&data_location(), &first);
  EXPECT_TRUE(first.dir.is_absolute());
}

}  // namespace
}  // namespace brivelo

/*
 * Checks the reading, the writing and the number formatting of the JSON data files, on real files
 * and against Python's own json module. The layout tests send text through parse_json_text and
 * json_text and compare the result with what python_json_dumps gives; when that gives nothing they
 * skip, so the literal texts in GameFileShapes are what still pins the layout without Python. Each
 * test that touches the disk makes its own ScratchDir, so no test depends on files left by
 * another. Saves that must be cut short run in a forked child, which keeps the size limit and the
 * signal away from the test process.
 */
#include "paths/json_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <clocale>
#include <limits>
#include <cstdint>
#include <random>
#include <set>

#include "paths/testing/as_player.h"
#include "paths/testing/python_oracle.h"
#include "paths/testing/scratch_dir.h"

namespace brivelo {
namespace {

namespace fs = std::filesystem;
using testing::python_json_dumps;
using testing::read_bytes;
using testing::ScratchDir;
using testing::write_bytes;

// A valid JSON text exactly depth levels deep: nested(2) is "[[]]". Both halves come from the same
// count, so a refusal can only be due to the depth.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// ---- Layout against Python's json module ----------------------------------------------------

class JsonLayoutTest : public ::testing::TestWithParam<std::string> {};

TEST_P(JsonLayoutTest, MatchesPython) {
  // Python reads the same raw text and writes it again, so its reader and its writer are both part
  // of the expected value.
  const std::optional<std::string> expected = python_json_dumps(GetParam());
  if (!expected) GTEST_SKIP() << "python3 not available or rejected the input";
  const std::optional<Json> value = parse_json_text(GetParam());
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(json_text(*value), *expected);
}

// Many values sit where the form changes. Python writes 1e15 as 1000000000000000.0 but 1e16 as
// 1e+16, and 0.0001 as it is but 0.00001 as 1e-05. 18446744073709551615 is the largest unsigned
// 64-bit integer, and the next one up must survive as digits. 9007199254740993.0 is 2^53 + 1,
// which no double holds, so it reads as 9007199254740992.0. In strings, only quotes, backslashes
// and characters below 0x20 are escaped on output; U+007F and U+2028 stay as themselves.
INSTANTIATE_TEST_SUITE_P(
    Values, JsonLayoutTest,
    ::testing::Values(
        R"([{"date": "2026-03-01T09:05:07", "course_id": "campo_verde", "total_strokes": 27,
            "total_par": 23, "diff": 4, "fairways_hit": 2, "fairways_attempted": 4,
            "greens_in_regulation": 1, "total_putts": 11}])",
        R"(["bajo_par", "primer_birdie"])", "[]", "{}", R"([[], {}, [[]], {"a": {}}, [{}]])",
        R"({"z": 1, "a": {"y": [1, [2, {"x": null}]], "b": true}, "m": false})",
        R"({"a": 1, "b": 2, "a": 3})",  // a repeated key keeps its first place and last value
        "[0.1, 1e20, 1e16, 1e15, 1.5e-7, 0.0001, 0.00001, -0.0, 1E2, 123456789.123456789,"
        " 5e-324, 1.7976931348623157e308, 2.5, -1.25e-10, 3.14159, 100.0, 1e-5, 9007199254740993.0]",
        "[0, -0, 18446744073709551615, 9223372036854775807, -9223372036854775808,"
        " 18446744073709551616, -9223372036854775809, 123456789012345678901234567890]",
        R"(["\u0000\u0001\u0002\u0003\u0004\u0005\u0006\u0007\b\t\n\u000b\f\r\u000e\u000f",
            "\u0010\u0011\u0012\u0013\u0014\u0015\u0016\u0017\u0018\u0019\u001A\u001b\u001c\u001D\u001e\u001f",
            "quote \" backslash \\ slash / escaped slash \/ del \u007f", "\u2028\u2029"])",
        "[\"ñandú Águila ¡Logro! ¿Qué? € \xF0\x9F\x98\x80 \\ud83d\\ude00 \\u00e9\"]",
        "\r\n[\r\n  1,\t2\r\n]\r\n", "\"just a string\"", "42", "null", "true",
        R"({"": "", " ": [" "]})", nested(40)));

TEST(JsonLayoutTest, RandomFloatsAndStringsMatchPython) {
  // The fixed seed gives the same sequence on every run, so a mismatch can be reproduced.
  std::mt19937_64 random(20260315);
  Json values = Json::array();
  for (int i = 0; i < 3000; ++i) {
    // Taking random bits as a double spreads the values over the whole range of exponents,
    // subnormals included, which a uniform range of numbers would hardly reach.
    double value = std::bit_cast<double>(random());
    // About one pattern in 2048 has all exponent bits set, meaning an infinity or NaN, and JSON
    // has no form for those.
    if (!std::isfinite(value)) continue;
    values.push_back(value);
  }
  // Random bit patterns are mostly huge or tiny and print with an exponent. These values, 0.0 to
  // 99.999 in steps of a thousandth, cover the plain decimal form.
  for (int i = 0; i < 200; ++i) values.push_back(static_cast<double>(random() % 100000) / 1000.0);
  for (int i = 0; i < 300; ++i) {
    // Covers each UTF-8 length and some of its edges: U+007F is the last one-byte character,
    // U+0080 the first of two bytes, U+2028 and U+FEFF take three and U+1F600 four. The quote and
    // the backslash need escaping.
    std::u32string_view alphabet = U"aZ09 \"\\/\x7f\x80\xe9\x2028\xfeff\x1f600";
    std::string text;
    for (int k = 0; k < 12; ++k) {
      char32_t c = random() % 3 == 0 ? static_cast<char32_t>(random() % 0x20) : alphabet[random() % alphabet.size()];
      // UTF-8 encode
      if (c < 0x80) {
        text += static_cast<char>(c);
      } else if (c < 0x800) {
        // For U+00E9, c >> 6 is 3 and the low six bits are 0x29, which gives the bytes C3 A9.
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        // For U+2028 the three groups are 2, 0 and 0x28, which gives E2 80 A8.
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        // For U+1F600 the four groups are 0, 0x1F, 0x18 and 0, which gives F0 9F 98 80.
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    values.push_back(text);
  }
  const std::string ours = json_text(values);
  // Python gets our output rather than the original values, which exist only in memory. If it
  // reads that text and writes it back byte for byte, the text was already in Python's layout.
  const std::optional<std::string> python = python_json_dumps(ours);
  if (!python) GTEST_SKIP() << "python3 not available";
  EXPECT_EQ(ours, *python);
  // Every float reads back as the very same double.
  const std::optional<Json> again = parse_json_text(ours);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, values);
}

// Fields come out in the order they were added: "diff" stays last although it would sort before
// "total_strokes". A Json type that sorts its keys would break this.
TEST(JsonTextTest, GameFileShapes) {
  Json record = Json::object();
  record["date"] = "2026-03-01T09:05:07";
  record["total_strokes"] = 27;
  record["diff"] = -2;
  EXPECT_EQ(json_text(Json::array({record})),
            "[\n  {\n    \"date\": \"2026-03-01T09:05:07\",\n    \"total_strokes\": 27,\n"
            "    \"diff\": -2\n  }\n]");
  EXPECT_EQ(json_text(Json::array({"bajo_par", "primer_birdie"})), "[\n  \"bajo_par\",\n  \"primer_birdie\"\n]");
  EXPECT_EQ(json_text(Json::array()), "[]");
}

// ---- Reading --------------------------------------------------------------------------------

TEST(ParseJsonTextTest, RejectsWhatIsNotOneJsonText) {
  const std::string rejected[] = {
      "", " ", "[1,]", "[1] x", "[1][2]", "NaN", "[Infinity]", "[-Infinity]", "{'a': 1}", "[01]",
      "[1e400]", "[-1e400]", "\"\x01\"", "\xFF", "[\"\xC3\"]", "[\"\xC0\xAF\"]", "[\"\xED\xA0\x80\"]",
      "[\"\xF4\x90\x80\x80\"]", "[\"\\ud800\"]", "[\"\\udc00x\"]", "[\"\\u12\"]", "\xEF\xBB\xBF",
      "\xEF\xBB\xBF\xEF\xBB\xBF[]", "[1, /* comment */ 2]", "[1] \xFF", nested(MAX_JSON_DEPTH + 1),
      std::string("[1]\0", 4)};
  for (const std::string& text : rejected) EXPECT_FALSE(parse_json_text(text).has_value()) << text;
}

TEST(ParseJsonTextTest, ByteOrderMarkIsSkipped) {
  // An empty optional is unequal to any value, so a refused text fails here without a separate
  // has_value check.
  EXPECT_EQ(parse_json_text("\xEF\xBB\xBF[\"a\"]"), Json::array({"a"}));
  EXPECT_EQ(parse_json_text("  [\"a\"]  \n"), Json::array({"a"}));
}

// The bound is inclusive: 256 levels are read and 257 are not, and objects count as well as
// arrays. The run of four million brackets is shorter than MAX_JSON_FILE_BYTES, so the length
// limit is not what turns it away.
TEST(ParseJsonTextTest, NestingUpToTheBoundIsRead) {
  EXPECT_TRUE(parse_json_text(nested(MAX_JSON_DEPTH)).has_value());
  std::string objects;
  for (std::size_t i = 0; i < MAX_JSON_DEPTH + 1; ++i) objects += "{\"a\":";
  objects += "1" + std::string(MAX_JSON_DEPTH + 1, '}');
  EXPECT_FALSE(parse_json_text(objects).has_value());
  // Far deeper than any stack could recurse: refused early, without a crash.
  EXPECT_FALSE(parse_json_text(std::string(4'000'000, '[')).has_value());
}

TEST(ParseJsonTextTest, OversizedIntegersKeepTheirDigits) {
  const std::optional<Json> value = parse_json_text("[123456789012345678901234567890, -99999999999999999999]");
  ASSERT_TRUE(value.has_value());
  // Such an integer is held as a binary value, so code that tests is_number before using a field
  // will not take it for a number. Read as a double, it would keep only about 17 of its 30 digits.
  EXPECT_FALSE((*value)[0].is_number());
  EXPECT_EQ(json_text(*value), "[\n  123456789012345678901234567890,\n  -99999999999999999999\n]");
}

TEST(ReadJsonFileTest, StatesOfTheFile) {
  ScratchDir dir;
  write_bytes(dir / "good.json", "[1, 2]");
  write_bytes(dir / "bad.json", "[1, 2");
  // In UTF-8 the byte F1 opens a four-byte sequence, and the "o" after it cannot continue one.
  write_bytes(dir / "latin1.json", "[\"ni\xF1o\"]");
  // Valid JSON but for its size: the blanks alone fill the limit and the brackets put it two bytes
  // over.
  write_bytes(dir / "big.json", "[" + std::string(MAX_JSON_FILE_BYTES, ' ') + "]");
  write_bytes(dir / "plain", "x");
  fs::create_directory(dir / "folder.json");
  ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);

  const JsonRead good = read_json_file(dir / "good.json");
  EXPECT_EQ(good.state, FileState::ok);
  EXPECT_EQ(good.value, Json::array({1, 2}));
  EXPECT_EQ(read_json_file(dir / "absent.json").state, FileState::missing);
  // The parent here is a regular file, so the open fails with ENOTDIR rather than ENOENT; both
  // mean that nothing is there.
  EXPECT_EQ(read_json_file(dir / "plain" / "x.json").state, FileState::missing);
  EXPECT_EQ(read_json_file(dir / "no-folder" / "x.json").state, FileState::missing);
  // The value must be null for each of these, so a caller cannot pick up part of a damaged file.
  for (const char* name : {"bad.json", "latin1.json", "big.json", "folder.json", "pipe.json"}) {
    const JsonRead read = read_json_file(dir / name);  // the pipe has no writer: must not block
    EXPECT_EQ(read.state, FileState::damaged) << name;
    EXPECT_TRUE(read.value.is_null()) << name;
  }
}

// A file that is there but cannot be read now is neither missing nor damaged: a player's
// mode-000 file (the child runs as a normal user, never as root), and any file while the
// process can open no more.
TEST(ReadJsonFileTest, AFileThatCannotBeReadNowIsUnreadable) {
  ScratchDir dir;
  write_bytes(dir / "history.json", "[1, 2]");
  write_bytes(dir / "locked.json", "[1, 2]");
  ::chmod((dir / "locked.json").c_str(), 0);
  testing::give_to_player(dir.path());
  // The state travels as an int, the form in which the results of both helpers are compared below.
  const auto state_of = [](const fs::path& path) { return static_cast<int>(read_json_file(path).state); };
  const fs::path locked = dir / "locked.json";
  const fs::path readable = dir / "history.json";
  const fs::path absent = dir / "absent.json";
  EXPECT_EQ(testing::run_as_player([&] { return state_of(locked); }), static_cast<int>(FileState::unreadable));
  // The same user can read the file beside it, so the result above comes from the mode of the
  // locked file and not from the folder.
  EXPECT_EQ(testing::run_as_player([&] { return state_of(readable); }), static_cast<int>(FileState::ok));
  EXPECT_EQ(testing::run_without_free_files([&] { return state_of(readable); }),
            static_cast<int>(FileState::unreadable));
  // With no file to spare nothing can be known, not even that the file is not there.
  EXPECT_EQ(testing::run_without_free_files([&] { return state_of(absent); }),
            static_cast<int>(FileState::unreadable));
}

// ---- Writing --------------------------------------------------------------------------------

TEST(ReplaceFileTest, WritesExactlyAndLeavesNoTemporary) {
  ScratchDir dir;
  const fs::path path = dir / "history.json";
  ASSERT_TRUE(replace_file(path, "[\n  1\n]", false));
  EXPECT_EQ(read_bytes(path), "[\n  1\n]");
  ::chmod(path.c_str(), 0640);
  ASSERT_TRUE(replace_file(path, "[\n  2\n]", false));
  EXPECT_EQ(read_bytes(path), "[\n  2\n]");
  // The new file starts as a separate temporary, so 0640 survives only because the old mode is
  // carried over to it.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // One entry in the folder means that neither a temporary nor a set-aside copy remains.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// The replacement of a file the player had locked themselves out of (mode 000) gets the
// owner's read and write bits back, so the next start can read it; other bits are kept.
TEST(ReplaceFileTest, TheReplacementAlwaysKeepsTheOwnersReadAndWriteBits) {
  ScratchDir dir;
  const struct {
    ::mode_t before;
    ::mode_t after;
  } cases[] = {{0000, 0600}, {0200, 0600}, {0444, 0644}, {0640, 0640}, {0604, 0604}};
  for (const auto& c : cases) {
    const fs::path path = dir / "settings.json";
    write_bytes(path, "{}");
    ASSERT_EQ(::chmod(path.c_str(), c.before), 0);
    // With set_aside_old the old file leaves path during the save, yet its mode must still reach
    // the replacement. Moving it needs rights on the folder only, so mode 000 is no obstacle.
    ASSERT_TRUE(replace_file(path, "{\n  \"sound_volume\": 50\n}", true));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 07777, c.after) << std::oct << c.before;
  }
}

// Every writer has a temporary of its own: one left by a writer that is gone (killed midway)
// is cleared by the next save, one of a writer still running is left alone.
TEST(ReplaceFileTest, TemporariesAreEachWritersOwnAndStaleOnesAreCleared) {
  ScratchDir dir;
  const fs::path path = dir / "history.json";
  const pid_t gone = ::fork();
  // _exit ends the child at once, without running the exit handlers or flushing the buffers it
  // copied from the test process.
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  // The child has been waited for by now. Until then it would linger as a zombie, whose process id
  // still counts as existing.
  const std::string stale = path.string() + ".tmp-" + std::to_string(gone) + "-1";
  // The parent of the test process stands in for another writer: it is running and its id differs
  // from ours.
  const std::string alive = path.string() + ".tmp-" + std::to_string(::getppid()) + "-7";
  // A name without a process id cannot belong to a running writer of the present scheme, so it is
  // cleared as well.
  const std::string old_style = path.string() + ".tmp";
  for (const std::string& name : {stale, alive, old_style}) write_bytes(name, "half");
  ASSERT_TRUE(replace_file(path, "[]", false));
  EXPECT_EQ(read_bytes(path), "[]");
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_FALSE(fs::exists(old_style));
  EXPECT_EQ(read_bytes(alive), "half") << "another writer's file is never touched";
}

TEST(ReplaceFileTest, FailsWithoutTouchingAnythingWhereItCannotWrite) {
  ScratchDir dir;
  write_bytes(dir / "plain", "keep");
  EXPECT_FALSE(replace_file(dir / "plain" / "history.json", "[]", false));   // parent is a file
  EXPECT_FALSE(replace_file(dir / "missing" / "history.json", "[]", false));  // no such folder
  // The folder exists and its parent may well be writable, but a rename cannot put a file in place
  // of a directory.
  EXPECT_FALSE(replace_file(dir.path(), "[]", false));  // a folder cannot be replaced by a file
  EXPECT_EQ(read_bytes(dir / "plain"), "keep");
  EXPECT_FALSE(fs::exists(dir / "missing"));
  EXPECT_TRUE(fs::is_directory(dir.path()));
}

TEST(ReplaceFileTest, SetsTheOldFileAsideWithoutOverwritingEarlierOnes) {
  ScratchDir dir;
  const fs::path path = dir / "achievements.json";
  write_bytes(path, "first broken");
  ASSERT_TRUE(replace_file(path, "[\n  \"a\"\n]", true));
  write_bytes(path, "second broken");
  // Both saves usually fall within the same second, so the second set-aside name is already taken
  // and needs its "-2".
  ASSERT_TRUE(replace_file(path, "[\n  \"b\"\n]", true));
  EXPECT_EQ(read_bytes(path), "[\n  \"b\"\n]");

  // Directory order is unspecified, so the contents are compared as a sorted collection. Had the
  // second file replaced the first, one text would be missing.
  std::multiset<std::string> aside;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("achievements.json.corrupt-")) aside.insert(read_bytes(entry.path()));
  }
  EXPECT_EQ(aside, (std::multiset<std::string>{"first broken", "second broken"}));
}

TEST(ReplaceFileTest, NothingToSetAsideIsFine) {
  ScratchDir dir;
  // A caller may ask for the old file to be set aside without first checking that there is one.
  ASSERT_TRUE(replace_file(dir / "h.json", "[]", true));
  EXPECT_EQ(read_bytes(dir / "h.json"), "[]");
}

// A save cut short by the file-size limit, as a full disk or a crash in the middle of the write
// would cut it: in a child process, either killed by SIGXFSZ or seeing the write fail.
int save_under_size_limit(const fs::path& path, const std::string& text, bool killed) {
  const pid_t child = ::fork();
  if (child == 0) {
    // SIGXFSZ kills a process by default. Once it is ignored, a write past the limit fails with
    // EFBIG instead, and replace_file gets the chance to clean up.
    if (!killed) ::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limit are both 4096 bytes, far below the 100,008 bytes of the text saved
    // below. Only the child is bound by them.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(replace_file(path, text, false) ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // This is the raw wait status, not an exit code: callers take it apart with WIFSIGNALED,
  // WEXITSTATUS and the like. An exit code of 1 means that replace_file gave false.
  return status;
}

TEST(ReplaceFileTest, InterruptedSaveLeavesThePreviousFileWhole) {
  ScratchDir dir;
  const fs::path path = dir / "history.json";
  const std::string previous = "[\n  \"previous\"\n]";
  ASSERT_TRUE(replace_file(path, previous, false));
  const std::string huge = "[\n  \"" + std::string(100000, 'x') + "\"\n]";

  // Counts by prefix, so it finds temporaries whatever their process id, while history.json itself
  // does not match.
  const auto temporaries = [&dir] {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      count += entry.path().filename().string().starts_with("history.json.tmp") ? 1 : 0;
    return count;
  };
  const int killed = save_under_size_limit(path, huge, true);
  EXPECT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGXFSZ) << killed;
  EXPECT_EQ(read_bytes(path), previous);
  EXPECT_EQ(read_json_file(path).value, Json::array({"previous"}));
  EXPECT_EQ(temporaries(), 1) << "the killed save's temporary is left behind";

  // A save that sees its write fail removes its own temporary (and the killed one's).
  const int refused = save_under_size_limit(path, huge, false);
  EXPECT_TRUE(WIFEXITED(refused) && WEXITSTATUS(refused) == 1) << refused;
  EXPECT_EQ(read_bytes(path), previous);
  EXPECT_EQ(temporaries(), 0);
  // The low seven bits of a wait status hold the signal that ended the process. This second kill
  // is needed because the refused save has just cleared the folder.
  ASSERT_EQ(save_under_size_limit(path, huge, true) & 0x7f, SIGXFSZ);
  EXPECT_EQ(temporaries(), 1);

  // The next save goes through and clears the temporary the killed one left behind.
  ASSERT_TRUE(replace_file(path, "[]", false));
  EXPECT_EQ(read_bytes(path), "[]");
  EXPECT_EQ(temporaries(), 0);
}

TEST(ShortestDigits, FewestDigitsThatReadBack) {
  struct Case {
    double value;
    bool negative;
    const char* digits;
    int exponent;
  };
  // The exponent belongs to the first digit: 123.456 is 1.23456 * 10^2. Negative zero keeps its
  // sign, which a test for value < 0 would miss. 0.1 + 0.2 is a different double from 0.3 and
  // needs 17 digits to show it, while 5e-324, the smallest positive double, needs one.
  const Case cases[] = {
      {0.0, false, "0", 0},          {-0.0, true, "0", 0},         {1.0, false, "1", 0},
      {0.1, false, "1", -1},         {1.5e-7, false, "15", -7},    {1e16, false, "1", 16},
      {-2.5, true, "25", 0},         {123.456, false, "123456", 2}, {0.3, false, "3", -1},
      {0.1 + 0.2, false, "30000000000000004", -1},
      {5e-324, false, "5", -324},    {1.7976931348623157e308, false, "17976931348623157", 308},
      {2.0 / 3, false, "6666666666666666", -1},
  };
  for (const Case& c : cases) {
    const ShortestDigits d = shortest_digits(c.value);
    EXPECT_EQ(d.negative, c.negative) << c.value;
    EXPECT_EQ(d.digits, c.digits) << c.value;
    EXPECT_EQ(d.exponent, c.exponent) << c.value;
  }
  EXPECT_EQ(shortest_digits(std::numeric_limits<double>::infinity()).digits, "");
}

TEST(ShortestDigits, IgnoresTheProcessLocale) {
  // Both locales write a decimal comma, so printf would give "1,25" for 1.25. Where a locale is
  // not installed, setlocale gives null and changes nothing.
  const char* chosen = std::setlocale(LC_NUMERIC, "es_ES.UTF-8");
  if (chosen == nullptr) chosen = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  const ShortestDigits d = shortest_digits(1.25);
  // The locale belongs to the whole process, so it is put back before the checks and later tests
  // run under "C".
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(d.digits, "125");
  EXPECT_EQ(d.exponent, 0);
}

}  // namespace
}  // namespace brivelo

namespace brivelo {
namespace {

// ---- Reading a long array element by element -------------------------------------------------

std::vector<Json> elements_of(const std::filesystem::path& path, FileState& state) {
  std::vector<Json> out;
  // Elements handed over before an error stay in the result, so a caller must look at state before
  // taking the list as complete.
  state = read_json_array_elements(path, [&out](Json&& element) { out.push_back(std::move(element)); });
  return out;
}

TEST(ReadJsonArrayElementsTest, EachElementIsHandedOverAsParseJsonTextReadsIt) {
  ScratchDir dir;
  const auto path = dir / "long.json";
  // Has a byte-order mark, containers as elements, and integers beyond 64 bits both at the top
  // level and inside an object, where 18446744073709551616 is 2^64.
  const std::string text =
      "\xEF\xBB\xBF[1, -2, 123456789012345678901234567890, 2.5, \"ñ\", null, true, [], {},"
      " {\"a\": [1, {\"b\": 18446744073709551616}]}, [[3]]]\n";
  write_bytes(path, text);
  FileState state = FileState::missing;
  const std::vector<Json> got = elements_of(path, state);
  EXPECT_EQ(state, FileState::ok);
  const std::optional<Json> whole = parse_json_text(text);
  ASSERT_TRUE(whole.has_value());
  // Sizes must match before the loop, which indexes both lists with the same i.
  ASSERT_EQ(got.size(), whole->size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(json_text(got[i]), json_text((*whole)[i])) << i;
}

TEST(ReadJsonArrayElementsTest, AnythingButOneArrayInARegularFileIsDamaged) {
  ScratchDir dir;
  const auto path = dir / "long.json";
  // An object or a lone number is valid JSON but still damaged here, since only an array has
  // elements to hand over. The 300 nested arrays are past MAX_JSON_DEPTH. The entry with a zero
  // byte gives its length of 8 so that the literal is not cut there.
  for (const std::string& bad : std::vector<std::string>{"{\"a\": 1}", "7", "[1, 2", "[1] [2]", "[\"\xff\"]", "[1,]", "",
                                "\xEF\xBB\xBF\xEF\xBB\xBF[]", std::string("[1, \0 2]", 8),
                                std::string(300, '[') + std::string(300, ']')}) {
    write_bytes(path, bad);
    FileState state = FileState::ok;
    elements_of(path, state);
    EXPECT_EQ(state, FileState::damaged) << bad.substr(0, 40);
  }
  std::filesystem::remove(path);
  FileState state = FileState::ok;
  elements_of(path, state);
  EXPECT_EQ(state, FileState::missing);
  std::filesystem::create_directory(path);
  elements_of(path, state);
  EXPECT_EQ(state, FileState::damaged);
  // Past the longest file read this way: refused before a byte is read (a sparse file).
  const auto huge = dir / "huge.json";
  write_bytes(huge, "[]");
  // truncate lengthens the file to one byte over the limit with zeros, which take no disk space on
  // file systems with sparse files.
  ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(MAX_STREAMED_JSON_BYTES) + 1), 0);
  elements_of(huge, state);
  EXPECT_EQ(state, FileState::damaged);
}

TEST(ReadJsonFileTest, OnlyARegularFileOverTheBoundIsOverSize) {
  ScratchDir dir;
  const auto path = dir / "big.json";
  write_bytes(path, "[" + std::string(MAX_JSON_FILE_BYTES, ' ') + "]");
  JsonRead read = read_json_file(path);
  EXPECT_EQ(read.state, FileState::damaged);
  EXPECT_TRUE(read.over_size);
  // Damaged as well, but by its content, so the flag tells apart two cases that share one state.
  // The directory below is damaged without being over size too.
  write_bytes(path, "[1, 2");
  EXPECT_FALSE(read_json_file(path).over_size);
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  EXPECT_FALSE(read_json_file(path).over_size);
}

}  // namespace
}  // namespace brivelo

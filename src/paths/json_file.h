// The game's small JSON data files (round history, achievements): a bounded reader that never
// throws, a writer that lays values out exactly as the files have always been written (indent
// of two blanks, non-ASCII characters as themselves, Python's json.dumps layout), and a save
// that replaces a file in one step and sets a damaged file aside instead of destroying it (the
// whole save of a data file, lock and merge included, is update_json_file in json_update.h).
// A file that is there but cannot be read now (permissions, an I/O error, too many open files)
// is told apart from a damaged one: it is never set aside nor replaced.
// Called from the UI thread only (and from tests); keeps no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace brivelo {

// Ordered, so records read from a file keep every field, in its order, when written back.
using Json = nlohmann::ordered_json;

// Largest data file read (8 MiB). The game's own files stay below 20 KiB; anything far larger
// is not one of them and counts as damaged rather than being loaded into memory.
inline constexpr std::size_t MAX_JSON_FILE_BYTES = std::size_t{8} << 20;

// Deepest nesting of arrays and objects read. The game's files nest two levels; the bound keeps
// the recursive writer and the value's destruction on a small, fixed stack.
inline constexpr std::size_t MAX_JSON_DEPTH = 256;

// An integer too large for 64 bits is kept as its exact digits in a binary value with this
// subtype (a JSON text never yields binary values), so that it is written back unchanged.
inline constexpr std::uint64_t BIG_INTEGER_SUBTYPE = 0x42;

// Parses text as exactly one JSON text. A leading UTF-8 byte-order mark is skipped. Gives
// nothing for text that is not valid UTF-8, not one JSON text (trailing data, NaN, numbers out
// of range of a double), nested deeper than MAX_JSON_DEPTH or longer than MAX_JSON_FILE_BYTES.
// Never throws.
std::optional<Json> parse_json_text(std::string_view text) noexcept;

enum class FileState : unsigned char {
  missing,     // nothing at the path (or its folder does not exist)
  unreadable,  // something is there but cannot be read now (EACCES, EPERM, EIO, EMFILE...):
               // it may well hold the player's data, so it is never set aside nor replaced
  damaged,     // read, but not JSON (or not a regular file, or far too large): set aside
  ok,          // read and parsed
};

struct JsonRead {
  FileState state = FileState::missing;
  Json value;  // the parsed value when state is ok, else null
  bool over_size = false;  // damaged only because it is a regular file over MAX_JSON_FILE_BYTES
};

// Largest file read element by element (read_json_array_elements): 64 MiB, read in well under a
// second. A history written by hand or by another tool may be long and still be the player's;
// anything larger is not.
inline constexpr std::size_t MAX_STREAMED_JSON_BYTES = std::size_t{64} << 20;

// Reads a regular file of at most MAX_STREAMED_JSON_BYTES that holds one JSON array, one
// element at a time: each element is handed to `element` as soon as it is parsed, so memory
// stays bounded by the largest element, not by the file. Elements are read as parse_json_text
// reads them. Gives ok when the whole file is one valid array (every element handed over),
// damaged when it is not (some elements may have been handed over), missing or unreadable as
// read_json_file. Never throws (an exception thrown by `element` counts as unreadable).
FileState read_json_array_elements(const std::filesystem::path& path,
                                   const std::function<void(Json&&)>& element) noexcept;

// Reads and parses the whole file at path (see parse_json_text). A directory, device, pipe or
// a file larger than MAX_JSON_FILE_BYTES is damaged; any failure to open or read other than
// "not there" (ENOENT, ENOTDIR) makes it unreadable, as does running out of memory while
// reading. Never throws, never blocks on a pipe.
JsonRead read_json_file(const std::filesystem::path& path) noexcept;

// The text Python's json.dumps(value, indent=2, ensure_ascii=False) gives for value: containers
// opened on their own line, two blanks per level, ", " never used, empty containers as [] and {},
// floats in Python's shortest repr, no line break at the end.
std::string json_text(const Json& value);

// Replaces the file at path with text in one step: writes a temporary file of its own in the
// same folder ("<path>.tmp-<process id>-<count>"), flushes it to disk and renames it over path,
// so a failed or interrupted save leaves the old file whole and two writers never move each
// other's half-written file into place. Temporaries left behind by writers that are no longer
// running are removed. The new file keeps the old one's permissions, always with the owner's
// read and write bits. When set_aside_old is true, the file currently at path is first moved
// aside (see set_aside), and its new path is given in set_aside_as when that is not null.
// Gives false, with path left as it was, when any step fails. Callers hold the folder's lock
// (FolderLock). Never throws.
bool replace_file(const std::filesystem::path& path, std::string_view text, bool set_aside_old,
                  std::optional<std::filesystem::path>* set_aside_as = nullptr) noexcept;

// Renames the file at path to "<path>.corrupt-<local date and time>", with "-2", "-3"... added
// when that name is taken, never replacing an earlier set-aside file. Gives the new path, or
// nothing when the rename failed. Never throws.
std::optional<std::filesystem::path> set_aside(const std::filesystem::path& path) noexcept;

// A finite double's shortest decimal form that reads back as the same double (the digits
// Python's repr and JSON writers use): value = (negative ? -1 : 1) * d.ddd... * 10^exponent,
// where `digits` holds d followed by the rest, without trailing zeros ("15", exponent -7, for
// 1.5e-07; "0", exponent 0, for zero). Independent of the locale. Infinities and NaN give
// empty digits.
struct ShortestDigits {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};
ShortestDigits shortest_digits(double value);

}  // namespace brivelo

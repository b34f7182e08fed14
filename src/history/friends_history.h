// The games with friends: the last thirty finished games of two to four players on one
// keyboard, kept in friends.json beside history.json (data_location()), and the sentence the
// history report adds about the last one. Kept apart from history.json and achievements.json,
// which stay the record of the player alone. The file lives only on disk: every operation
// reads or writes it whole, nothing is cached. Saved as the other data files are (one
// transaction: the folder's lock, the file read again, merged, replaced in one step; a damaged
// file set aside, an unreadable one never replaced). UI thread only (and tests), but for
// save_friends_games, which may run on a save's own thread while the UI thread stays off the
// file; nothing here keeps state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "history/history.h"
#include "paths/json_file.h"

namespace brivelo {

// Games kept in the file; a new game beyond them pushes out the oldest.
inline constexpr std::size_t MAX_FRIENDS_GAMES = 30;

inline constexpr std::string_view FRIENDS_FILE_NAME = "friends.json";

struct FriendsPlayerRecord {
  std::string name;                   // as typed; "" is told as "Jugador N"
  std::vector<std::int64_t> strokes;  // per hole played, in the course's order, penalties included
  std::int64_t total_strokes = 0;     // the round's strokes

  friend bool operator==(const FriendsPlayerRecord&, const FriendsPlayerRecord&) = default;
};

// One finished game with friends. The game builds it when the last player holes out on the
// last hole; read_friends_file reads it back.
struct FriendsGameRecord {
  std::string date;                    // local end time, "YYYY-MM-DDTHH:MM:SS" (round_date_text)
  std::string course_id;               // a course id
  std::vector<FriendsPlayerRecord> players;  // in the order they played the first tee
  // The game exactly as the file held it (every field, in its order), null for a game just
  // built: written back as read, so fields the game does not know survive.
  Json as_read;

  friend bool operator==(const FriendsGameRecord&, const FriendsGameRecord&) = default;
};

// The game as the file holds it: as_read when set, else {"date", "course_id", "players":
// [{"name", "strokes", "total_strokes"}...]} in that order.
Json to_json(const FriendsGameRecord& game);

// The game for one element of the file: an object with a text course_id and a non-empty
// "players" array of objects, each with a text name, a "strokes" array of integers and an
// integer total_strokes (integers of 64 bits); "date" is taken when it is text. Nothing for
// anything else.
std::optional<FriendsGameRecord> friends_game_from_json(const Json& element);

// data_location().dir / "friends.json". Throws as base_dir() does.
std::filesystem::path friends_path();

// The games with the state of their file: missing, unreadable now (then never replaced),
// damaged (not JSON or not an array: set aside at the next save) or ok. Elements that are
// not games are left out of `games` (and kept in the file at the next save).
struct FriendsFile {
  FileState state = FileState::missing;
  std::vector<FriendsGameRecord> games;  // oldest first; empty unless state is ok
};
FriendsFile read_friends_file(const std::filesystem::path& path) noexcept;

// The newest game of the file (its last game), or nothing when it holds none.
std::optional<FriendsGameRecord> last_friends_game(const FriendsFile& file);

struct FriendsGamesSaved {
  bool stored = false;  // every game is in the file
  std::optional<std::filesystem::path> set_aside_as;  // where a damaged file went
};
// Adds games (oldest first) to the file as it is now, in one save: each goes after every
// element dated no later than it (so games another copy stored meanwhile are kept, in date
// order), the MAX_FRIENDS_GAMES most recent elements are kept. Elements that are not games are
// written back exactly as read. A file that is not JSON or not an array is first renamed to
// "<path>.corrupt-<time>"; a file that cannot be read now is never replaced, nor is anything
// written while the folder's lock cannot be taken, nor when the disk refuses the write. Nothing
// is stored unless all are; the file is then left exactly as it was and the caller keeps the
// games to store them later. Never throws.
FriendsGamesSaved save_friends_games(const std::filesystem::path& path, std::span<const FriendsGameRecord> games) noexcept;
// The same for one game.
FriendsGamesSaved save_friends_game(const std::filesystem::path& path, const FriendsGameRecord& game) noexcept;

// The report's answer about the games with friends when the file is there but cannot be read
// now, and when it is damaged.
inline constexpr std::string_view FRIENDS_UNREADABLE_TEXT = "No se puede leer el archivo de las partidas con amigos.";
inline constexpr std::string_view FRIENDS_DAMAGED_TEXT =
    "El archivo de las partidas con amigos está dañado y no se pueden leer sus partidas.";

// One sentence about a game: the course's name when the id names a course, then each player's
// name and total, best first (equal totals keep the order of the first tee), for example
// "Última partida con amigos, en Campo Verde: Ana 24 golpes, Luis 27."
std::string friends_game_sentence(const FriendsGameRecord& game);

// What the history report adds for this file: friends_game_sentence of its last game, the
// unreadable or damaged text, or "" when there is no game with friends (no file, or none in it).
std::string friends_report_sentence(const FriendsFile& file);

// The menu's "Historial de puntuaciones": history_report of history, followed by a blank and
// friends_report_sentence of friends when that is not empty.
std::string history_report(const HistoryFile& history, bool explorer, const FriendsFile& friends);

}  // namespace brivelo

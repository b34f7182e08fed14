// The round history: the last thirty finished rounds, kept in history.json in the data folder
// (data_location()); the best round; a score against par in words; and the history report that the
// main menu speaks. The history lives only in its file: every operation reads or writes it
// whole (a valid file over the reader's bound: its newest rounds), nothing is cached. UI thread
// only (and tests), but for save_rounds, which a round's end may run on a thread of its own
// while the UI thread stays off the history; nothing here keeps state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/courses.h"
#include "game/describe.h"  // diff_to_par_text, spoken in the report
#include "paths/json_file.h"

namespace brivelo {

// Rounds kept in the file; a new round beyond them pushes out the oldest.
inline constexpr std::size_t MAX_HISTORY_ROUNDS = 30;

inline constexpr std::string_view HISTORY_FILE_NAME = "history.json";

// One finished round. The game builds it at the end of a round; load_history reads it back.
struct RoundRecord {
  std::string date;                      // local end time, "YYYY-MM-DDTHH:MM:SS"
  std::optional<std::string> course_id;  // a course id; absent (or null) only in a file's records
  std::int64_t total_strokes = 0;        // penalty strokes included
  std::int64_t total_par = 0;            // sum of the pars of the course's holes
  std::int64_t diff = 0;                 // total_strokes - total_par, negative under par
  std::int64_t fairways_hit = 0;
  std::int64_t fairways_attempted = 0;
  std::int64_t greens_in_regulation = 0;
  std::int64_t total_putts = 0;
  // The record exactly as the file held it (every field, in its order), null for a round the
  // game has just built. A record read from the file is written back as read, so fields the
  // game does not know survive. Of a read record, only course_id, total_strokes and diff are
  // sure to be filled; the other fields above are filled when the file has them as integers.
  Json as_read;

  friend bool operator==(const RoundRecord&, const RoundRecord&) = default;
};

using History = std::vector<RoundRecord>;

// The record as the file holds it: as_read when set, else the nine fields in the order above.
Json to_json(const RoundRecord& record);

// The record for one element of the file: an object whose total_strokes and diff are integers
// (of 64 bits) and whose course_id is a string, null or absent. Nothing for anything else.
std::optional<RoundRecord> round_from_json(const Json& element);

// HISTORY_PATH: data_location().dir / "history.json". The game works it out once at start-up
// and passes it to load_history and save_round for the whole run. Throws as base_dir() does.
std::filesystem::path history_path();

// The records (round_from_json) in the file at path, oldest first. An element that is not a
// record (a total_strokes of "31", 31.5 or of thirty digits, a number...) is left out and
// counts for nothing. Empty, silently, when the file is missing, unreadable, not UTF-8, not one
// JSON text or not an array. Never throws.
History load_history(const std::filesystem::path& path) noexcept;

// The history with the state of its file: missing, unreadable now (then never replaced),
// damaged (not JSON or not an array: set aside at the next save) or ok.
struct HistoryFile {
  FileState state = FileState::missing;
  History history;  // as load_history gives it; empty unless state is ok
};
HistoryFile read_history_file(const std::filesystem::path& path) noexcept;

// The history report's answer when the file is there but cannot be read now.
inline constexpr std::string_view HISTORY_UNREADABLE_TEXT = "No se puede leer el archivo del historial de rondas.";
// The history report's first words when the file is damaged (not JSON, not a list of rounds,
// not a file): the unlocked-courses sentence follows.
inline constexpr std::string_view HISTORY_DAMAGED_TEXT =
    "El archivo del historial de rondas está dañado y no se pueden leer sus rondas.";

// Adds record to the history in the file as it is now: holding the folder's lock (FolderLock),
// reads the file again, puts record after every element dated no later than it (so rounds that
// another copy of the game stored meanwhile are kept, in date order), keeps the
// MAX_HISTORY_ROUNDS most recent elements, but never drops the newest round on a course that
// unlocks the next one (unlocked courses stay unlocked), and replaces the file in one step. Elements that are
// not records are written back exactly as read. A file that is not JSON or not an array is
// first renamed to "<path>.corrupt-<time>" rather than overwritten; a file that cannot be read
// now (permissions, I/O error) is never replaced, nor is anything written while the lock
// cannot be taken. Gives false when the round could not be stored; the file is then left
// exactly as it was and the caller keeps the round to store it later. When the file was set
// aside, its new path is given in set_aside_as (when not null). Never throws.
bool save_round(const std::filesystem::path& path, const RoundRecord& record,
                std::optional<std::filesystem::path>* set_aside_as = nullptr) noexcept;

// What storing rounds found and left: the file read once, under the lock, for the merge.
struct RoundsSaved {
  bool stored = false;     // every round is in the file
  History before;          // the records the file held before (empty when it could not be read)
  History after;           // the records the file holds now (before, when nothing was stored)
  std::optional<std::filesystem::path> set_aside_as;  // where a damaged file went
};
// Stores rounds (oldest first) as save_round stores one, all in one read and one write of the
// file, and gives what the file held before and after, so a round's end needs no other read.
// Nothing is stored unless all are. When the lock cannot be taken, before and after are the
// file as read without it. Never throws.
RoundsSaved save_rounds(const std::filesystem::path& path, std::span<const RoundRecord> rounds) noexcept;

// The record with the fewest total_strokes; the earliest in the sequence among equals.
// Nothing for an empty sequence.
std::optional<RoundRecord> best_round(std::span<const RoundRecord> records);

// The course_id of each record, in order, for get_unlocked_courses.
std::vector<std::optional<std::string>> course_ids(std::span<const RoundRecord> records);

// The courses unlocked: those the history unlocks (get_unlocked_courses of its course ids), or
// every course when the player holds "Explorador", which is earned only once the history
// unlocked all of them (so a history that lost those rounds to a cap still shows them).
std::vector<const Course*> unlocked_courses(std::span<const RoundRecord> history, bool explorer = false);

// The text of the menu's history report for this history (count, best round, unlocked
// courses, the five most recent rounds newest first), or the report of an empty history.
// With explorer, every course is told as unlocked (see unlocked_courses).
std::string history_report(std::span<const RoundRecord> history, bool explorer = false);
// The same for a file read with read_history_file: HISTORY_UNREADABLE_TEXT when it cannot be
// read now, HISTORY_DAMAGED_TEXT and the unlocked courses when it is damaged (rather than the
// report of an empty history).
std::string history_report(const HistoryFile& file, bool explorer = false);

// The date field of a round that ended at this local time: "2026-03-01T09:05:07".
std::string round_date_text(const std::tm& local_time);

}  // namespace brivelo

// The nine achievements: their table, the set of unlocked ids kept in achievements.json in the
// data folder (data_location()), and the texts of the unlock announcement and of the menu's report.
// The window reads the set once at start-up and writes it whole whenever it grows.
// UI thread only (and tests).
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "paths/json_file.h"

namespace brivelo {

struct AchievementDefinition {
  std::string_view id;           // the key stored in the file
  std::string_view name;         // the spoken title
  std::string_view description;  // spoken after the title when it is unlocked
};

// In table order; the report lists unlocked ones by ascending id instead.
inline constexpr std::array<AchievementDefinition, 9> DEFINITIONS{{
    {"primer_birdie", "Primer Birdie", "Hacer birdie por primera vez."},
    {"primera_aguila", "Primera Águila", "Hacer águila o mejor por primera vez."},
    {"hoyo_en_uno", "Hoyo en uno", "Embocar la bola de un solo golpe desde el tee."},
    {"pies_secos", "Pies secos", "Terminar una ronda completa sin caer al agua."},
    {"explorador", "Explorador", "Desbloquear los tres campos."},
    {"buen_conductor", "Buen conductor", "Pegar un drive de más de 220 metros."},
    {"as_del_putt", "As del putt", "Embocar un putt de más de 12 metros."},
    {"bajo_par", "Bajo par", "Terminar una ronda completa bajo par."},
    {"jugador_constante", "Jugador constante", "Jugar diez rondas en total."},
}};

// Unlocked ids, in ascending order of their characters' code points (byte order of UTF-8).
// May hold ids without a definition, read from the file; they are kept and written back.
using AchievementSet = std::set<std::string>;

inline constexpr std::string_view ACHIEVEMENTS_FILE_NAME = "achievements.json";

// ACHIEVEMENTS_PATH: data_location().dir / "achievements.json". The game works it out once at
// start-up and passes it to load_unlocked and save_unlocked for the whole run. Throws as
// base_dir() does.
std::filesystem::path achievements_path();

// The definition with this id (the lookup _BY_ID, built once from DEFINITIONS), or nullptr.
const AchievementDefinition* get_definition(std::string_view id);

// The ids in the file at path: its string elements; any other element (a number, null, a
// list...) is left out and unlocks nothing. Empty, silently, when the file is missing,
// unreadable, not UTF-8, not one JSON text or not an array. Never throws.
AchievementSet load_unlocked(const std::filesystem::path& path) noexcept;

// The ids with the state of their file (see FileState): a file that cannot be read now gives
// no ids and state unreadable; it is never replaced while it stays so.
struct AchievementsFile {
  FileState state = FileState::missing;
  AchievementSet ids;
};
AchievementsFile read_achievements_file(const std::filesystem::path& path) noexcept;

// Said by the report, first, while the file is there but cannot be read.
inline constexpr std::string_view ACHIEVEMENTS_UNREADABLE_TEXT = "No se puede leer el archivo de logros.";
// Said by the report, first, while the file is damaged (not JSON, not a list, not a file).
inline constexpr std::string_view ACHIEVEMENTS_DAMAGED_TEXT =
    "El archivo de logros está dañado y no se pueden leer sus logros.";

// Stores ids together with those in the file as it is now: holding the folder's lock
// (FolderLock), reads the file again and writes the union, sorted, followed by the file's
// elements that are not ids, exactly as read; the file is replaced in one step. So ids that
// another copy of the game stored meanwhile are kept. A file that is not JSON or not an array
// is first renamed to "<path>.corrupt-<time>"; a file that cannot be read now is never
// replaced, nor is anything written while the lock cannot be taken. When stored is given, a
// successful save sets it
// to the union written. Gives false when the set could not be stored; the file is then left
// exactly as it was, and the caller keeps the set in memory to store it at the next chance.
// Never throws.
// When the file was set aside, its new path is given in set_aside_as (when not null).
bool save_unlocked(const std::filesystem::path& path, const AchievementSet& ids,
                   AchievementSet* stored = nullptr,
                   std::optional<std::filesystem::path>* set_aside_as = nullptr) noexcept;

// Adds id to ids: true when it was not there yet, false when it already was.
bool unlock(std::string_view id, AchievementSet& ids);

// "¡Logro desbloqueado! {name}: {description}", spoken queued behind the current speech.
std::string unlock_announcement(const AchievementDefinition& definition);

// The menu's report: how many of the nine are unlocked and their names by ascending id, or
// that none is. Ids without a definition are left out of both the count and the names.
std::string achievements_report(const AchievementSet& ids);
// The same while the file could not be read: ACHIEVEMENTS_UNREADABLE_TEXT (or, damaged,
// ACHIEVEMENTS_DAMAGED_TEXT), followed by the report of ids when any of them has a definition
// (earned in this run).
std::string achievements_report(const AchievementSet& ids, bool file_unreadable, bool file_damaged = false);

}  // namespace brivelo

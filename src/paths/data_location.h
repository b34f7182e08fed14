// Where the game keeps its data files (history.json, achievements.json and any other file that
// must live beside them): the folder beside the executable when it can be written, else the
// player's own data folder ($XDG_DATA_HOME/brivelo, else ~/.local/share/brivelo). Once that
// personal folder exists it is read first, so rounds stored there are never left behind.
// Chosen once per run, on the UI thread at start-up, before anything is read or written.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace brivelo {

inline constexpr const char* PERSONAL_FOLDER_NAME = "brivelo";

// The game's data files. When the personal folder is made because the executable's folder
// cannot be written, those of them found beside the executable are copied into it, so that
// the rounds and achievements stored there before are not left behind.
inline constexpr std::array<std::string_view, 3> DATA_FILE_NAMES = {"history.json", "achievements.json",
                                                                    "settings.json"};

struct DataLocation {
  std::filesystem::path dir;  // the folder of the data files, absolute
  bool personal = false;      // dir is the player's personal data folder
  bool made_now = false;      // the game made that personal folder in this run
  bool writable = true;       // false: no folder could be written; saves will fail and say so
};

// The player's personal data folder for these environment values: xdg_data_home/brivelo when
// it is an absolute path, else home/.local/share/brivelo when home is absolute, else nothing.
std::optional<std::filesystem::path> personal_data_dir(const char* xdg_data_home, const char* home);

// True for /usr and every folder under it, where only the package manager writes.
bool is_system_folder(const std::filesystem::path& dir) noexcept;

// The choice, made from the two candidates:
//   1. personal exists as a folder the game can write: personal (read first once it exists);
//   2. beside_executable can be written and is not a system folder (is_system_folder: an
//      installed game run as root never writes under /usr): beside_executable;
//   3. personal can be made (mode 0700, parents as needed) and written: personal, made_now,
//      with a copy of each of DATA_FILE_NAMES found beside the executable (a copy that fails
//      leaves that file to start anew there; the original is never touched); when another
//      copy of the game makes the folder first (EEXIST), it is looked at again from step 1;
//   4. nothing can be written: personal when it exists, else beside_executable, writable false.
// "Can be written" means a file can be created and removed there. Never throws.
// before_making, when given, runs just before the personal folder is made (tests use it to
// make the folder first, as another copy of the game starting at the same moment would).
DataLocation choose_data_location(const std::filesystem::path& beside_executable,
                                  const std::optional<std::filesystem::path>& personal,
                                  const std::function<void()>& before_making = {}) noexcept;

// The data location of this run: choose_data_location(base_dir(), personal folder of the
// environment), worked out at the first call and the same at every later call. Every data
// file of the game is kept in data_location().dir. Throws as base_dir() does (first call only).
const DataLocation& data_location();

// True when a file can be created (and is then removed) in dir. Never throws.
bool folder_writable(const std::filesystem::path& dir) noexcept;

}  // namespace brivelo

#include "paths/data_location.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "paths/paths.h"

namespace brivelo {

namespace fs = std::filesystem;

namespace {

bool is_folder(const fs::path& dir) {
  std::error_code error;
  return fs::is_directory(dir, error);
}

enum class Made : unsigned char { made, already_there, failed };

// Makes dir and its missing parents, private to the player (mode 0700, as a data folder is).
// already_there: another copy of the game (or anything else) made it first.
Made make_private_folder(const fs::path& dir) {
  std::error_code error;
  fs::create_directories(dir.parent_path(), error);
  if (error) return Made::failed;
  if (::mkdir(dir.c_str(), 0700) == 0) return Made::made;
  return errno == EEXIST ? Made::already_there : Made::failed;
}

// Copies the data files found in from into the new folder to.
void carry_data_files(const fs::path& from, const fs::path& to) {
  for (const std::string_view name : DATA_FILE_NAMES) {
    std::error_code error;
    if (fs::is_regular_file(from / name, error)) fs::copy_file(from / name, to / name, error);
  }
}

}  // namespace

bool folder_writable(const fs::path& dir) noexcept {
  try {
    const fs::path probe = dir / (".brivelo-probe-" + std::to_string(::getpid()));
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return ::unlink(probe.c_str()) == 0;
  } catch (...) {  // out of memory building the name
    return false;
  }
}

std::optional<fs::path> personal_data_dir(const char* xdg_data_home, const char* home) {
  // Relative values are ignored, as the XDG base directory rules ask.
  if (xdg_data_home != nullptr && fs::path(xdg_data_home).is_absolute()) {
    return fs::path(xdg_data_home) / PERSONAL_FOLDER_NAME;
  }
  if (home != nullptr && fs::path(home).is_absolute()) {
    return fs::path(home) / ".local" / "share" / PERSONAL_FOLDER_NAME;
  }
  return std::nullopt;
}

bool is_system_folder(const fs::path& dir) noexcept {
  try {
    const fs::path normal = dir.lexically_normal();
    auto part = normal.begin();
    return normal.is_absolute() && part != normal.end() && ++part != normal.end() && *part == "usr";
  } catch (...) {
    return false;
  }
}

DataLocation choose_data_location(const fs::path& beside_executable, const std::optional<fs::path>& personal,
                                  const std::function<void()>& before_making) noexcept {
  try {
    // Under /usr only the package manager writes: an installed game run by root (sudo) keeps
    // root's data in root's personal folder, like anyone else's, never beside the executable.
    const bool beside_allowed = !is_system_folder(beside_executable);
    // Twice at most: a personal folder made by another copy of the game between the look and
    // the mkdir (EEXIST) is looked at again, as if it had been there from the start.
    for (int look = 0; look < 2; ++look) {
      const bool personal_exists = personal && is_folder(*personal);
      if (personal_exists && folder_writable(*personal)) return {*personal, true, false, true};
      if (beside_allowed && folder_writable(beside_executable)) return {beside_executable, false, false, true};
      if (personal && !personal_exists) {
        if (before_making) before_making();
        const Made made = make_private_folder(*personal);
        if (made == Made::made) {
          // Also from under /usr: rounds an earlier version stored there are not left behind.
          carry_data_files(beside_executable, *personal);
          return {*personal, true, true, folder_writable(*personal)};
        }
        if (made == Made::already_there) continue;
      }
      if (personal_exists) return {*personal, true, false, false};
      break;
    }
    if (personal && is_folder(*personal)) return {*personal, true, false, false};
    return {beside_executable, false, false, false};
  } catch (...) {  // out of memory: keep the game's own folder, and let saves say they failed
    return {beside_executable, false, false, false};
  }
}

const DataLocation& data_location() {
  static const DataLocation location =
      choose_data_location(base_dir(), personal_data_dir(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")));
  return location;
}

}  // namespace brivelo

#include "paths/paths.h"

namespace brivelo {

namespace fs = std::filesystem;

fs::path base_dir() {
  // The kernel gives the executable's real path, already absolute and free of links;
  // canonical() also resolves any link left in a path the kernel reports.
  const fs::path executable = fs::canonical(fs::read_symlink("/proc/self/exe"));
  return executable.parent_path();
}

fs::path sound_dir() { return base_dir() / "sounds"; }

fs::path data_dir() { return base_dir(); }

}  // namespace brivelo

// Where the game finds its sounds and keeps its data files: everything lives beside the
// game's executable, whatever the working directory or the link it was started through.
// Called from the UI thread at start-up (and from tests); keeps no state.
#pragma once

#include <filesystem>

namespace brivelo {

// The directory holding the running executable, absolute, with every symbolic link resolved.
// Worked out anew at each call from /proc/self/exe; nothing is created or tested.
// Throws std::filesystem::filesystem_error when the executable's path cannot be read.
std::filesystem::path base_dir();

// The folder of recorded sounds: base_dir() / "sounds". Same failure as base_dir().
std::filesystem::path sound_dir();

// The folder of history.json and achievements.json: base_dir() itself. Same failure as base_dir().
std::filesystem::path data_dir();

}  // namespace brivelo

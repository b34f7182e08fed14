/*
 * Keeps one process-wide SDL loader, which the four functions at the end share, and fills its
 * table by name.
 */
#include "audio_engine/sdl_library.h"

#include "audio_engine/runtime_library.h"

namespace brivelo {
namespace {

bool fill_sdl(void* handle, const std::string& file, const std::string& what, SdlLibrary& table,
              std::string& error) {
// Returns from fill_sdl at the first name not found, so a library without SDL_SetHint fails there.
#define BRIVELO_SDL_FIND(name) \
  if (!find_runtime_function(handle, file, what, #name, table.name, error)) return false;
  BRIVELO_SDL_FUNCTIONS(BRIVELO_SDL_FIND)
#undef BRIVELO_SDL_FIND
  return true;
}

RuntimeLibrary<SdlLibrary, fill_sdl>& library() {
  // Built on the first call, exactly once even if several threads arrive together.
  static RuntimeLibrary<SdlLibrary, fill_sdl> sdl_library(SDL_LIBRARY_FILE, "the SDL library");
  return sdl_library;
}

}  // namespace

const SdlLibrary* load_sdl_library(std::string& error) { return library().load(error); }
const SdlLibrary& sdl() { return library().table(); }
bool sdl_library_loaded() { return library().loaded(); }
void use_sdl_library_file(std::string file) { library().use_file(std::move(file)); }

}  // namespace brivelo

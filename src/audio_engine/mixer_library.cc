/*
 * Fills the table of mixer functions by name, through one process-wide loader that all four public
 * functions share.
 */
#include "audio_engine/mixer_library.h"

#include "audio_engine/runtime_library.h"

namespace brivelo {
namespace {

bool fill_mixer(void* handle, const std::string& file, const std::string& what,
                MixerLibrary& table, std::string& error) {
// For each listed function, #name is the symbol looked up and table.name the pointer to fill; the
// first failure returns false, so later pointers are not looked up.
#define BRIVELO_MIXER_FIND(name) \
  if (!find_runtime_function(handle, file, what, #name, table.name, error)) return false;
  BRIVELO_MIXER_FUNCTIONS(BRIVELO_MIXER_FIND)
#undef BRIVELO_MIXER_FIND
  return true;
}

RuntimeLibrary<MixerLibrary, fill_mixer>& library() {
  // Constructed on the first call, and only once even if two threads arrive together.
  static RuntimeLibrary<MixerLibrary, fill_mixer> mixer_library(MIXER_LIBRARY_FILE,
                                                                "the mixer library");
  return mixer_library;
}

}  // namespace

const MixerLibrary* load_mixer_library(std::string& error) { return library().load(error); }
const MixerLibrary& mixer() { return library().table(); }
bool mixer_library_loaded() { return library().loaded(); }
void use_mixer_library_file(std::string file) { library().use_file(std::move(file)); }

}  // namespace brivelo

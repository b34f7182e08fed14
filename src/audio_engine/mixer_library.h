// SDL2_mixer, loaded at run time (runtime_library.h): the table of the mixer's functions that
// the audio engine calls.
//
// Why the mixer is dlopened rather than linked: Debian's libSDL2_mixer brings in the players of
// every format it knows and the clients of other sound servers (fluidsynth, instpatch, jack,
// modplug, opus, vorbis, readline, libgomp and more). Linked, the dynamic linker loaded all of
// them before `main`, on the way to the window and the first word. The game uses none of them:
// the bank is decoded without the mixer (bank_decoder.h), and the mixer is first needed when
// the device opens, on the device's helper thread. So it is loaded there, once, and stays
// loaded for the rest of the run (the mixer's audio thread and chunks live in it).
//
// SDL_mixer.h is included for the types (`Mix_Chunk`, MIX_MAX_VOLUME) and for the functions'
// declarations, which give each pointer of the table its exact type; nothing is linked to them.
//
// Threads: load_mixer_library runs on the thread that opens the device (the helper thread, or
// the constructor of an engine that waits for its device); mixer() on the thread that holds the
// open mixer afterwards (the UI thread, once the opening has been handed over).
#pragma once

#include <SDL2/SDL_mixer.h>

#include <string>

namespace brivelo {

// The mixer's functions the engine calls (SDL_mixer 2.6 or later: Mix_PlayChannel became a
// function of its own there).
#define BRIVELO_MIXER_FUNCTIONS(X)                                                             \
  X(Mix_OpenAudioDevice) X(Mix_QuerySpec) X(Mix_CloseAudio) X(Mix_Quit) X(Mix_AllocateChannels) \
  X(Mix_ChannelFinished) X(Mix_SetPostMix) X(Mix_MasterVolume) X(Mix_QuickLoad_RAW)            \
  X(Mix_FreeChunk) X(Mix_GetChunk) X(Mix_PlayChannel) X(Mix_GroupOldest) X(Mix_HaltChannel)    \
  X(Mix_Playing) X(Mix_SetPanning)

// One pointer per function, named and typed as the library's own.
struct MixerLibrary {
#define BRIVELO_MIXER_POINTER(name) decltype(&::name) name = nullptr;
  BRIVELO_MIXER_FUNCTIONS(BRIVELO_MIXER_POINTER)
#undef BRIVELO_MIXER_POINTER
};

// The file the game loads: Debian's runtime package of SDL2_mixer 2 (libsdl2-mixer-2.0-0).
inline constexpr const char* MIXER_LIBRARY_FILE = "libSDL2_mixer-2.0.so.0";

// Loads the library and every function of the table; after the first success, returns the same
// table at once. When the library cannot be loaded or lacks a function, returns null and says
// why in `error` (naming the library and in the dynamic linker's words); the next call tries
// again (the library may have been installed meanwhile).
const MixerLibrary* load_mixer_library(std::string& error);

// The loaded table. Only after load_mixer_library has succeeded.
const MixerLibrary& mixer();
// Whether load_mixer_library has succeeded.
bool mixer_library_loaded();

// Which file load_mixer_library opens from now on: a name the dynamic linker looks up, or a path
// (tests name one that does not exist). A table loaded from another file is given up (the library
// itself stays loaded). Call while no device is open or opening.
void use_mixer_library_file(std::string file);

}  // namespace brivelo

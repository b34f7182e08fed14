// SDL2, loaded at run time (runtime_library.h): the table of SDL's functions that the audio
// engine and the bank's decoding call.
//
// Why SDL2 is dlopened rather than linked: Debian's libSDL2 brings in nineteen libraries of its
// own (libpulse with libsndfile and its codecs, ALSA, libsamplerate, Wayland, libdecor, gbm, drm
// and more X extensions), which the dynamic linker loaded before `main`, about 3.5 ms on the way
// to the window and the first word. The game first needs SDL when a decoding helper converts a
// sound that is not in the device's format, or when the device opens on its helper thread, both
// off the UI thread. Loaded there, once, it stays loaded for the rest of the run (the mixer
// needs it, and SDL's audio thread lives in it).
//
// SDL.h is included for the types and for the functions' declarations, which give each pointer
// of the table its exact type; nothing is linked to them.
//
// Threads: load_sdl_library runs on a decoding helper or on the thread that opens the device;
// sdl() on any thread once load_sdl_library has succeeded there or before.
#pragma once

#include <SDL2/SDL.h>

#include <string>

namespace brivelo {

// The SDL functions the engine calls (SDL 2.0.7 or later: audio streams).
#define BRIVELO_SDL_FUNCTIONS(X)                                                             \
  X(SDL_SetHint) X(SDL_InitSubSystem) X(SDL_QuitSubSystem) X(SDL_GetError)                   \
  X(SDL_GetCurrentAudioDriver) X(SDL_GetAudioDeviceStatus) X(SDL_LockAudioDevice)            \
  X(SDL_UnlockAudioDevice) X(SDL_TLSCleanup) X(SDL_NewAudioStream) X(SDL_AudioStreamPut)     \
  X(SDL_AudioStreamGet) X(SDL_AudioStreamFlush) X(SDL_FreeAudioStream) X(SDL_RWFromFile)     \
  X(SDL_LoadWAV_RW) X(SDL_FreeWAV) X(SDL_BuildAudioCVT) X(SDL_ConvertAudio)

// One pointer per function, named and typed as the library's own.
struct SdlLibrary {
#define BRIVELO_SDL_POINTER(name) decltype(&::name) name = nullptr;
  BRIVELO_SDL_FUNCTIONS(BRIVELO_SDL_POINTER)
#undef BRIVELO_SDL_POINTER
};

// The file the game loads: Debian's runtime package of SDL2 (libsdl2-2.0-0, which SDL2_mixer's
// package depends on).
inline constexpr const char* SDL_LIBRARY_FILE = "libSDL2-2.0.so.0";

// Loads SDL and every function of the table; after the first success, returns the same table
// at once. Null when it cannot, with why in `error` (naming the library, in the dynamic
// linker's words); the next call tries again.
const SdlLibrary* load_sdl_library(std::string& error);

// The loaded table. Only after load_sdl_library has succeeded.
const SdlLibrary& sdl();
// Whether load_sdl_library has succeeded.
bool sdl_library_loaded();

// Which file load_sdl_library opens from now on (tests name one that does not exist). Call
// while nothing decodes and no device is open or opening.
void use_sdl_library_file(std::string file);

}  // namespace brivelo

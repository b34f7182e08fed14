# The game's executable loads SDL2 and SDL2_mixer itself, off the UI thread, when it first needs
# them (src/audio_engine/sdl_library.h, mixer_library.h): neither it nor any library it needs may
# bring them and the libraries they pull in (libpulse, ALSA, Wayland, the mixer's codecs) in
# before `main`. Run as: cmake -DEXE=<the game> -P no_sdl_at_start.cmake
execute_process(COMMAND ldd ${EXE} OUTPUT_VARIABLE loaded RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "ldd cannot read ${EXE}")
endif()
# The list must be the real one: the toolkit is linked.
if(NOT loaded MATCHES "libwx_gtk3u_core")
  message(FATAL_ERROR "ldd lists no wxWidgets for ${EXE}:\n${loaded}")
endif()
foreach(library libSDL2-2\\.0 libSDL2_mixer libpulse libasound)
  if(loaded MATCHES "${library}")
    message(FATAL_ERROR "${EXE} loads ${library} at start:\n${loaded}")
  endif()
endforeach()
string(REGEX MATCHALL "\n" lines "${loaded}")
list(LENGTH lines count)
message(STATUS "${count} libraries at start, neither SDL2 nor SDL2_mixer")

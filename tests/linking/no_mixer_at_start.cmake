# The game's executable loads SDL2_mixer itself when the device opens (src/audio_engine/
# mixer_library.h): neither it nor any library it needs may bring the mixer and its codecs in
# before `main`. Run as: cmake -DEXE=<the game> -P no_mixer_at_start.cmake
execute_process(COMMAND ldd ${EXE} OUTPUT_VARIABLE loaded RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "ldd cannot read ${EXE}")
endif()
# The list must be the real one: SDL2 itself is linked.
if(NOT loaded MATCHES "libSDL2-2\\.0\\.so")
  message(FATAL_ERROR "ldd lists no SDL2 for ${EXE}:\n${loaded}")
endif()
if(loaded MATCHES "libSDL2_mixer")
  message(FATAL_ERROR "${EXE} loads SDL2_mixer at start:\n${loaded}")
endif()
string(REGEX MATCHALL "\n" lines "${loaded}")
list(LENGTH lines count)
message(STATUS "${count} libraries at start, no SDL2_mixer")

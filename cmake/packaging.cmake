# The Debian package: `cpack -G DEB` in a build tree makes brivelo_<version>_amd64.deb
# (scripts/package.sh builds a Release tree for it). Installed layout:
#   /usr/lib/brivelo/brivelo and /usr/lib/brivelo/sounds/*.mp3   the game finds its sounds beside
#                                                                 its real path (/proc/self/exe)
#   /usr/games/brivelo -> ../lib/brivelo/brivelo                  what players and menus start
#   /usr/share/applications/brivelo.desktop, the icon, the man page, the copyright and changelog
# These rules belong to the component `debian` only, so `cmake --install` keeps giving the
# movable brivelo/ folder of src/shell.
if(NOT TARGET brivelo)
  return()
endif()

set(BRIVELO_MAINTAINER "Brivelo developers <brivelo@example.org>")
set(pkg_src ${PROJECT_SOURCE_DIR}/packaging)
set(pkg_out ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${pkg_out})

# Debian wants its documents compressed, reproducibly (gzip -n: no name, no time stamp).
find_program(BRIVELO_GZIP gzip REQUIRED)
configure_file(${pkg_src}/brivelo.6.in ${pkg_out}/brivelo.6 @ONLY)
configure_file(${pkg_src}/changelog.in ${pkg_out}/changelog @ONLY)
set(pkg_gz)
foreach(doc brivelo.6 changelog)
  add_custom_command(OUTPUT ${pkg_out}/${doc}.gz
    COMMAND ${BRIVELO_GZIP} -9nf -k ${pkg_out}/${doc}
    DEPENDS ${pkg_out}/${doc}
    COMMENT "Compressing ${doc} for the package"
    VERBATIM)
  list(APPEND pkg_gz ${pkg_out}/${doc}.gz)
endforeach()
add_custom_target(brivelo_package_files ALL DEPENDS ${pkg_gz})

# A relative link: /usr/games and /usr/lib share the top-level directory /usr.
file(CREATE_LINK ../lib/brivelo/brivelo ${pkg_out}/brivelo SYMBOLIC)

file(GLOB pkg_sounds CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/sounds/*.mp3)
set(deb COMPONENT debian EXCLUDE_FROM_ALL)
# The game and its speech helper (the espeak-ng fallback runs in that separate process).
install(TARGETS brivelo brivelo-espeak RUNTIME DESTINATION lib/brivelo ${deb})
# A stripped program also loses the compiler's notes (.comment), as Debian's own tools do.
foreach(program brivelo brivelo-espeak)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/brivelo/${program}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()" ${deb})
endforeach()
install(FILES ${pkg_sounds} DESTINATION lib/brivelo/sounds ${deb})
install(FILES ${pkg_out}/brivelo DESTINATION games ${deb})
install(FILES ${pkg_src}/brivelo.desktop DESTINATION share/applications ${deb})
install(FILES ${pkg_src}/brivelo.svg DESTINATION share/icons/hicolor/scalable/apps ${deb})
install(FILES ${pkg_out}/brivelo.6.gz DESTINATION share/man/man6 ${deb})
install(FILES ${pkg_src}/copyright ${pkg_out}/changelog.gz DESTINATION share/doc/brivelo ${deb})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brivelo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Brivelo developers")
set(CPACK_PACKAGE_CONTACT ${BRIVELO_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "golf game for blind players, played by ear")
# Lines of at most 80 characters, as Debian's policy asks of the extended description.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Brivelo is a game of golf in which every piece of information reaches the"
  "player as Spanish speech and stereo sound: where the flag lies, the wind,"
  "the lie of the ball and the result of each shot. A pulsing beacon tells on"
  "which side the flag lies and how near it is, and the swing is three taps of"
  "the space bar timed by ear. It speaks through the screen reader's speech"
  "service, or through espeak-ng when none is running.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Only the `debian` component, as one package named after the game.
set(CPACK_COMPONENTS_ALL debian)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${BRIVELO_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# espeak-ng's voice data: the fallback voice cannot speak Spanish without it. SDL2_mixer is
# loaded with dlopen when the device opens (src/audio_engine/mixer_library.h), so dpkg-shlibdeps
# does not see it; 2.6 is the first with every function the game looks up (Mix_PlayChannel).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "espeak-ng-data, libsdl2-mixer-2.0-0 (>= 2.6.0)")
# The screen reader's speech service; without it the game speaks through espeak-ng.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "speech-dispatcher")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The package as a player meets it: built, checked by lintian, installed as root, played by a
# normal user, removed (tests/package). It changes the machine, so it has a label of its own
# and never runs next to itself or the end-to-end tests (which share the X displays).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME package_install
         COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/package/install_package_test.py)
set_tests_properties(package_install PROPERTIES
  LABELS package
  ENVIRONMENT "BRIVELO_VERSION=${PROJECT_VERSION};BRIVELO_PACKAGE_BUILD_DIR=${PROJECT_BINARY_DIR}/package-build;BRIVELO_SPEECHD_SCRIPT=${PROJECT_SOURCE_DIR}/src/speech/testing/private_speechd.sh"
  SKIP_RETURN_CODE 77
  TIMEOUT 2400
  RESOURCE_LOCK "brivelo_package;brivelo_e2e")

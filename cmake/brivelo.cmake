# brivelo_test(NAME SOURCES a_test.cc ... LIBS lib ... [LABELS l ...])
# Builds one GoogleTest program and registers each of its tests with CTest. Without
# BRIVELO_TESTS (the play command's build, where GoogleTest may be missing) the target is only
# declared, outside the default build, so that the units can still set its properties.
function(brivelo_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT BRIVELO_TESTS)
    add_executable(${name} EXCLUDE_FROM_ALL ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS})
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS "${T_LABELS}")
endfunction()

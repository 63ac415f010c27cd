# vorn_add_test(name SOURCES ... LIBS ... [LABELS ...] [SERIAL])
# SERIAL: its cases run alone, for tests that press keys on the shared X display.
# One GoogleTest executable; each case becomes its own CTest test.
# The test command provides the X display and SDL's dummy audio driver.
function(vorn_add_test name)
  cmake_parse_arguments(T "SERIAL" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    VORN_TEST_DATA_DIR="${VORN_DATA_DIR}"
    VORN_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
    VORN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # An empty LABELS value would swallow the next property name as a label.
  set(props ENVIRONMENT "SDL_AUDIODRIVER=dummy")
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  if(T_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  # Leak reports name the library of each allocation, and what third-party libraries keep for
  # the process's life is ignored (tests/support/keep_loaded.c, scripts/lsan.supp).
  if(VORN_SANITIZE MATCHES "address")
    add_dependencies(${name} vorn_keep_loaded)
    list(APPEND props ENVIRONMENT_MODIFICATION "LD_PRELOAD=set:${CMAKE_BINARY_DIR}/lib/libvorn_keep_loaded.so")
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ${props}
    DISCOVERY_TIMEOUT 60)
endfunction()

# End-to-end tests and measurements: the real game on a private Xvfb server, driven by xdotool.
# They share one X watcher library; each test program starts its own server on a free display,
# but they run one at a time so that their timings do not disturb each other.

find_package(X11 REQUIRED)
add_library(lightcycle_xsession STATIC tests/e2e/x_session.cpp)
target_include_directories(lightcycle_xsession PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_options(lightcycle_xsession PRIVATE ${LIGHTCYCLE_WARNINGS})
target_link_libraries(lightcycle_xsession PUBLIC X11::X11)

add_library(lightcycle_e2e_support STATIC tests/e2e/e2e_support.cpp)
target_compile_options(lightcycle_e2e_support PRIVATE ${LIGHTCYCLE_WARNINGS})
target_link_libraries(lightcycle_e2e_support PUBLIC lightcycle_xsession lightcycle_test_support)

# The least window manager, for the tests that need a desktop offering fullscreen.
add_executable(lightcycle_test_desktop tests/e2e/fullscreen_desktop.cpp)
target_compile_options(lightcycle_test_desktop PRIVATE ${LIGHTCYCLE_WARNINGS})
target_link_libraries(lightcycle_test_desktop PRIVATE X11::X11)

# The least SDL2 + OpenGL program, the yardstick of the start-up and memory figures.
add_executable(minimal_window bench/minimal_window.cpp)
target_compile_options(minimal_window PRIVATE ${LIGHTCYCLE_WARNINGS})
target_link_libraries(minimal_window PRIVATE PkgConfig::SDL2 OpenGL::GL)

set(LIGHTCYCLE_E2E_ENV
  LIGHTCYCLE_GAME=$<TARGET_FILE:lightcycle>
  LIGHTCYCLE_ARTEFACTS=${CMAKE_BINARY_DIR}/e2e-artefacts
  LIGHTCYCLE_BUILD_DIR=${CMAKE_BINARY_DIR}
  LIGHTCYCLE_CMAKE=${CMAKE_COMMAND}
  LIGHTCYCLE_TEST_DESKTOP=$<TARGET_FILE:lightcycle_test_desktop>)

get_property(LIGHTCYCLE_ALL_TESTS DIRECTORY PROPERTY TESTS)
foreach(test_name ${LIGHTCYCLE_ALL_TESTS})
  if(test_name MATCHES "^test_e2e" AND TARGET ${test_name})
    target_link_libraries(${test_name} PRIVATE lightcycle_e2e_support)
    set_property(TEST ${test_name} APPEND PROPERTY ENVIRONMENT ${LIGHTCYCLE_E2E_ENV})
    # Real-time play in a real window: nothing else may load the machine meanwhile.
    set_property(TEST ${test_name} PROPERTY RUN_SERIAL TRUE)
  endif()
endforeach()
if(TARGET test_e2e_game)
  add_dependencies(test_e2e_game lightcycle_test_desktop)
endif()
foreach(test_name test_e2e_install test_e2e_installed_data)
  if(TARGET ${test_name})
    add_dependencies(${test_name} lightcycle-staged-assets)
  endif()
endforeach()

# The broken-asset runs start the replay tool on damaged copies of the generated assets.
if(TARGET test_assets_broken)
  add_dependencies(test_assets_broken lightcycle-replay lightcycle-assets)
endif()

# A few minutes of seeded random play under the sanitizers: no report, no leak, trails within
# their capacity, memory flat. `make soak` runs the full hour.
find_package(Python3 COMPONENTS Interpreter)
if(LIGHTCYCLE_SANITIZE AND Python3_Interpreter_FOUND)
  add_test(NAME soak_short
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tools/soak/soak.py --minutes 3
      --seed 7 --limit-mib 8)
  # A small quarantine keeps freed blocks from passing for growth once it has filled.
  set_tests_properties(soak_short PROPERTIES TIMEOUT 1200 ENVIRONMENT
    "${LIGHTCYCLE_TEST_ENV};LD_PRELOAD=$<TARGET_FILE:lightcycle_keep_drivers>;ASAN_OPTIONS=quarantine_size_mb=1:detect_leaks=1:verify_asan_link_order=0;LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/lsan.supp")
endif()

# The start-up, memory and allocation figures run the real binaries; their paths are built in,
# and an environment variable of the same name overrides each.
# The swap counter that the frame-cost measurement preloads into the programs it measures.
add_library(lightcycle_frame_counter SHARED bench/frame_counter.c)
set_property(TARGET lightcycle_frame_counter PROPERTY COMPILE_OPTIONS "")
set_property(TARGET lightcycle_frame_counter PROPERTY LINK_OPTIONS "")
target_link_libraries(lightcycle_frame_counter PRIVATE ${CMAKE_DL_LIBS})

foreach(bench_name bench_startup bench_memory bench_frame_alloc bench_frame_cpu)
  if(TARGET ${bench_name})
    target_link_libraries(${bench_name} PRIVATE lightcycle_xsession)
    target_compile_options(${bench_name} PRIVATE ${LIGHTCYCLE_WARNINGS})
    target_compile_definitions(${bench_name} PRIVATE
      LIGHTCYCLE_GAME_PATH="$<TARGET_FILE:lightcycle>"
      LIGHTCYCLE_MINIMAL_PATH="$<TARGET_FILE:minimal_window>"
      LIGHTCYCLE_ASSETS_TOOL_PATH="$<TARGET_FILE:lightcycle-assets>")
    add_dependencies(${bench_name} lightcycle minimal_window lightcycle-assets)
  endif()
endforeach()
# The recording's check runs the replay tool, on assets of its own.
if(TARGET bench_replay)
  target_compile_options(bench_replay PRIVATE ${LIGHTCYCLE_WARNINGS})
  target_link_libraries(bench_replay PRIVATE nlohmann_json::nlohmann_json)
  target_compile_definitions(bench_replay PRIVATE
    LIGHTCYCLE_REPLAY_PATH="$<TARGET_FILE:lightcycle-replay>"
    LIGHTCYCLE_ASSETS_TOOL_PATH="$<TARGET_FILE:lightcycle-assets>")
  add_dependencies(bench_replay lightcycle-replay lightcycle-assets)
endif()
if(TARGET bench_frame_cpu)
  target_compile_definitions(bench_frame_cpu PRIVATE
    LIGHTCYCLE_FRAME_COUNTER_PATH="$<TARGET_FILE:lightcycle_frame_counter>")
  add_dependencies(bench_frame_cpu lightcycle_frame_counter)
endif()

# Under the sanitizers, the GL driver is kept loaded to the end (see tests/e2e/keep_drivers.c),
# so that the leak check sees our blocks only. The preload is plain C, itself uninstrumented.
if(LIGHTCYCLE_SANITIZE)
  add_library(lightcycle_keep_drivers SHARED tests/e2e/keep_drivers.c)
  set_property(TARGET lightcycle_keep_drivers PROPERTY COMPILE_OPTIONS "")
  set_property(TARGET lightcycle_keep_drivers PROPERTY LINK_OPTIONS "")
  set(LIGHTCYCLE_SANITIZER_ENV LD_PRELOAD=$<TARGET_FILE:lightcycle_keep_drivers>
    ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0
    LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/lsan.supp:print_suppressions=0)
  get_property(LIGHTCYCLE_ALL_TESTS DIRECTORY PROPERTY TESTS)
  foreach(test_name ${LIGHTCYCLE_ALL_TESTS})
    if(NOT test_name STREQUAL "soak_short")
      set_property(TEST ${test_name} APPEND PROPERTY ENVIRONMENT ${LIGHTCYCLE_SANITIZER_ENV})
    endif()
  endforeach()
  if(TARGET test_e2e_game)
    add_dependencies(test_e2e_game lightcycle_keep_drivers)
  endif()
endif()

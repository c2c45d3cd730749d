# Fuzz targets for the readers of untrusted input (images, sounds, replay scripts, network
# datagrams, the players' controls files), and the replay of inputs that once broke them. The replay runs in every build (under ASan in the
# sanitizer build); the fuzzers themselves need clang's libFuzzer and are only added when clang
# compiles.

set(LIGHTCYCLE_FUZZ_TARGETS bmp wav script net controls)
# What a target needs beyond the game's modules.
set(LIGHTCYCLE_FUZZ_script_SOURCES ${LIGHTCYCLE_SCRIPT_SOURCES})
set(LIGHTCYCLE_FUZZ_script_LIBRARIES nlohmann_json::nlohmann_json ZLIB::ZLIB)

foreach(kind ${LIGHTCYCLE_FUZZ_TARGETS})
  add_executable(fuzz_${kind}_replay fuzz/fuzz_${kind}.cpp fuzz/fuzz_input_file.cpp
    fuzz/replay_inputs.cpp tests/support/guarded_block.cpp ${LIGHTCYCLE_FUZZ_${kind}_SOURCES})
  target_compile_options(fuzz_${kind}_replay PRIVATE ${LIGHTCYCLE_WARNINGS})
  target_link_libraries(fuzz_${kind}_replay PRIVATE lightcycle_core
    ${LIGHTCYCLE_FUZZ_${kind}_LIBRARIES})
  add_test(NAME fuzz_regressions_${kind}
    COMMAND fuzz_${kind}_replay ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/regressions/${kind}
      ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${kind})
  set_tests_properties(fuzz_regressions_${kind} PROPERTIES
    ENVIRONMENT "${LIGHTCYCLE_TEST_ENV}" TIMEOUT 300)
endforeach()

if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # The game's modules again, instrumented for coverage and checked by ASan and UBSan.
  set(LIGHTCYCLE_FUZZ_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer -g)
  add_library(lightcycle_fuzz_core STATIC ${LIGHTCYCLE_SOURCES})
  target_include_directories(lightcycle_fuzz_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(lightcycle_fuzz_core PRIVATE ${LIGHTCYCLE_FUZZ_FLAGS}
    -fsanitize=fuzzer-no-link)
  target_link_libraries(lightcycle_fuzz_core PUBLIC PkgConfig::SDL2 PkgConfig::IMGUI
    PkgConfig::ENET PkgConfig::SODIUM OpenGL::GL OpenGL::GLU m)
  target_link_libraries(lightcycle_fuzz_core PRIVATE PkgConfig::NICE PkgConfig::MOSQUITTO
    PkgConfig::MINIUPNPC ${NATPMP_LIBRARY})
  target_include_directories(lightcycle_fuzz_core PRIVATE ${NATPMP_INCLUDE_DIR})
  foreach(kind ${LIGHTCYCLE_FUZZ_TARGETS})
    add_executable(fuzz_${kind} fuzz/fuzz_${kind}.cpp fuzz/fuzz_input_file.cpp
      tests/support/guarded_block.cpp ${LIGHTCYCLE_FUZZ_${kind}_SOURCES})
    target_compile_options(fuzz_${kind} PRIVATE ${LIGHTCYCLE_WARNINGS} ${LIGHTCYCLE_FUZZ_FLAGS}
      -fsanitize=fuzzer)
    target_link_options(fuzz_${kind} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(fuzz_${kind} PRIVATE lightcycle_fuzz_core
      ${LIGHTCYCLE_FUZZ_${kind}_LIBRARIES})
  endforeach()
  add_custom_target(fuzzers DEPENDS fuzz_bmp fuzz_wav fuzz_script fuzz_net fuzz_controls)
endif()

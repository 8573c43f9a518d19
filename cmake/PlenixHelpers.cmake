# Shared build helpers: one library per source folder, tests, benchmarks, fuzzers.

# Warnings apply to our own code only, never to Qt's or the system's headers.
function(plenix_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Werror
    -Wno-missing-field-initializers)
  if(PLENIX_SANITIZE)
    # With sanitizers GCC 12 reports false maybe-uninitialized warnings inside std::variant and
    # std::optional.
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
endfunction()

# plenix_add_library(<name> [SOURCES ...] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# Makes target plenix_<name>, a static library whose public include root is the
# source tree, so headers are included as "folder/header.h".
function(plenix_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(plenix_${name} STATIC ${ARG_SOURCES})
  target_include_directories(plenix_${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(plenix_${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  plenix_warnings(plenix_${name})
  set_property(GLOBAL APPEND PROPERTY PLENIX_CLIENT_LIBRARIES plenix_${name})
endfunction()

# plenix_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s])
# A GoogleTest executable; every test case becomes a CTest test.
function(plenix_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    PLENIX_BUNDLE_DIR="${PLENIX_BUNDLE}"
    PLENIX_ARTIFACTS_DIR="${PLENIX_ARTIFACTS}"
    PLENIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PLENIX_BINARY_DIR="${PROJECT_BINARY_DIR}")
  plenix_warnings(${name})
  if(PLENIX_SANITIZE)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/SanitizerDefaults.cpp)
  endif()
  # Every test runs in a home of its own under a watchdog that reports a hang with its stacks.
  # Each GUI test also gets an X server of its own: tests that show windows take the keyboard
  # focus from each other when ctest runs them in parallel on one display.
  if("gui" IN_LIST ARG_LABELS)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/scripts/own-display")
  else()
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/scripts/own-home")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}")
endfunction()

# plenix_add_bench(<name> SOURCES ... [LIBS ...])
function(plenix_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  plenix_warnings(${name})
endfunction()

# plenix_add_fuzzer(<name> SOURCES ... [LIBS ...]): built only with PLENIX_FUZZ under clang.
function(plenix_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT PLENIX_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

# plenix_uses_bundle(<target>): the target starts the real bundle (launcher, engine host,
# framework and client library), built before it and named to it.
function(plenix_uses_bundle name)
  target_compile_definitions(${name} PRIVATE
    LAUNCHER_EXECUTABLE="$<TARGET_FILE:PlenixChromium>"
    ENGINE_HOST_EXECUTABLE="$<TARGET_FILE:Chromium>"
    ENGINE_FRAMEWORK="$<TARGET_FILE:qvk_engine_framework>"
    CLIENT_LIBRARY="$<TARGET_FILE:OstrelChromiumClient>")
  add_dependencies(${name} PlenixChromium Chromium qvk_engine_framework OstrelChromiumClient)
endfunction()

# Builds the fuzz target with clang as part of the main build and runs it briefly as a test, so it
# keeps building and starting. Long runs: scripts/fuzz.sh.
find_program(ARDENO_CLANGXX clang++)
find_program(ARDENO_CLANG clang)
option(ARDENO_BUILD_FUZZERS "Build the fuzz target with clang and smoke-test it" ON)
if(NOT ARDENO_BUILD_FUZZERS OR NOT ARDENO_CLANGXX OR NOT ARDENO_CLANG)
  if(ARDENO_BUILD_FUZZERS)
    message(STATUS "clang not found: the fuzz target is not built")
  endif()
  return()
endif()

include(ExternalProject)
set(_fuzz_args -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=${ARDENO_CLANG}
               -DCMAKE_CXX_COMPILER=${ARDENO_CLANGXX})
if(CMAKE_CXX_COMPILER_LAUNCHER)
  list(APPEND _fuzz_args -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
                         -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER})
endif()
set(_fuzz_build ${CMAKE_BINARY_DIR}/fuzz)
ExternalProject_Add(decode_fuzzer_build
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/fuzz
  BINARY_DIR ${_fuzz_build}
  CMAKE_ARGS ${_fuzz_args}
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${_fuzz_build}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${_fuzz_build}/decode_fuzzer)

# New inputs go to a scratch folder (the first one named); the seeds are only read. A fixed seed
# makes a failure here one that the next run reproduces; finding new ones is the long runs' job.
add_test(NAME fuzz_decode_smoke
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/fuzz/lsan.supp
          ${_fuzz_build}/decode_fuzzer -seed=1 -max_total_time=20 -timeout=20 -rss_limit_mb=2048 -malloc_limit_mb=256
          -dict=${CMAKE_SOURCE_DIR}/fuzz/photo.dict -artifact_prefix=${_fuzz_build}/smoke-
          ${_fuzz_build}/smoke-corpus ${CMAKE_SOURCE_DIR}/fuzz/corpus)
set_tests_properties(fuzz_decode_smoke PROPERTIES TIMEOUT 120 FIXTURES_REQUIRED fuzz_scratch)
add_test(NAME fuzz_decode_scratch COMMAND ${CMAKE_COMMAND} -E make_directory ${_fuzz_build}/smoke-corpus)
set_tests_properties(fuzz_decode_scratch PROPERTIES FIXTURES_SETUP fuzz_scratch)

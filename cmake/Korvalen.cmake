# Helpers shared by every folder of the tree.
#
# korvalen_library(<target> <folder> [DEPS <targets>...])
#   One static library per source folder: every .cpp directly in src/<folder>/ and in
#   src/<folder>/detail/. Headers are included from the src/ root ("core/VekHash.h").
function(korvalen_library target folder)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp
       ${PROJECT_SOURCE_DIR}/src/${folder}/detail/*.cpp)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${PROJECT_SOURCE_DIR}/src/${folder}/${ex})
  endforeach()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(ARG_DEPS)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# korvalen_tests(<folder> [LIBS <targets>...])
#   One GoogleTest program per folder of tests/, named after the folder
#   (tests/core -> core_tests), registered with CTest as one test.
function(korvalen_tests folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp)
  string(REPLACE "/" "_" name ${folder})
  add_executable(${name}_tests ${sources})
  target_link_libraries(${name}_tests PRIVATE ${ARG_LIBS} test_support GTest::gtest_main)
  korvalen_fast_test_build(${name}_tests)
  add_test(NAME ${name} COMMAND ${name}_tests)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()

# korvalen_fast_test_build(<target>)
#   Test programs spend much of their compile time in the test framework's headers and the
#   standard library. Each test program precompiles them once (KORVALEN_TEST_PCH, on by
#   default). KORVALEN_TEST_UNITY (off by default) compiles a program's files in batches of
#   KORVALEN_TEST_UNITY_BATCH; it needs test files whose file-scope helpers (anonymous
#   namespaces included) have names of their own across the folder, which the tests do not
#   promise, so it stays a local choice. A file that clashes is kept out of the batches with
#     set_source_files_properties(<file> PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
option(KORVALEN_TEST_PCH "Precompile the test framework and standard headers of test programs" ON)
option(KORVALEN_TEST_UNITY "Compile test programs in batches of files (unity build)" OFF)
set(KORVALEN_TEST_UNITY_BATCH 6 CACHE STRING "Test files compiled together in one unity batch")
function(korvalen_fast_test_build target)
  if(KORVALEN_TEST_PCH)
    target_precompile_headers(${target} PRIVATE
      <gtest/gtest.h> <algorithm> <cmath> <cstdint> <cstdio> <cstring> <filesystem>
      <memory> <string> <vector>)
  endif()
  if(KORVALEN_TEST_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                          UNITY_BUILD_BATCH_SIZE ${KORVALEN_TEST_UNITY_BATCH})
  endif()
endfunction()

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

# korvalen_support_code_checks(<target>)
#   The sanitizers are there for the engine, whose libraries keep every check. Code that only
#   serves it (test files, the writers under tools/) keeps the address checks of the heap and
#   of globals and the undefined-behaviour checks of arithmetic, bounds and conversions, but
#   not the checks that cost the most to compile for what they find in such code: the
#   alignment and dynamic-type checks on every member access (the null check is off for the
#   whole tree, see the top CMakeLists) and the poisoning of every stack frame. Together with
#   the null check those were half of a test file's compile time. The copies of inline engine
#   functions compiled into such code go without those checks too.
function(korvalen_support_code_checks target)
  if(KORVALEN_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=alignment,vptr --param=asan-stack=0)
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
  # Test files compile much and run little: the engine code they call keeps the build's
  # optimisation, the test files themselves are compiled without it (a quarter of their
  # compile time). In a unity batch a test's fixture in an anonymous namespace is no longer in
  # the main file, which GCC would warn about for every test of the fixture.
  target_compile_options(${name}_tests PRIVATE -O0 $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  korvalen_support_code_checks(${name}_tests)
  # Every test runs under its hang guard (tests/support/guard.sh, tests/CMakeLists.txt).
  add_test(NAME ${name}
           COMMAND ${PROJECT_SOURCE_DIR}/tests/support/guard.sh ${name} $<TARGET_FILE:${name}_tests>)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1")
endfunction()

# Build speed. Most of a file's compile time goes to parsing the standard library and the
# project's basic headers, so every C++ target of the tree (libraries, programs, tests,
# benchmarks, tools) gets two things, applied by korvalen_fast_build_all() from the top
# CMakeLists after every folder has made its targets; a new target or file gets them unasked:
#   - a unity build (KORVALEN_UNITY, on): a target's files are compiled in batches of up to
#     KORVALEN_UNITY_BATCH, each batch one translation unit, so the headers they share are
#     parsed once per batch. cmake/unity_groups.py puts two files into one batch only when
#     they declare no file-scope name in common (helpers in anonymous namespaces, statics,
#     macros) and open the same namespaces with `using namespace`. It reads the files when
#     CMake configures: after adding a file-scope helper whose name another file of the target
#     also uses, re-run CMake (touch CMakeLists.txt) if the batch fails to compile. A file that
#     must stay on its own is kept out of the batches with
#       set_source_files_properties(<file> PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
#   - a precompiled header (KORVALEN_PCH, on) of the standard headers that most files use, and
#     of the test framework for programs that link it.
option(KORVALEN_UNITY "Compile every target's files in batches (unity build)" ON)
set(KORVALEN_UNITY_BATCH 16 CACHE STRING "Most files compiled together in one unity batch")
option(KORVALEN_PCH "Precompile the common standard headers (and the test framework) per target" ON)
set(korvalen_pch_std <algorithm> <cmath> <cstdint> <cstdio> <cstring> <functional> <memory>
    <string> <vector>)
find_package(Python3 COMPONENTS Interpreter)
if(KORVALEN_UNITY AND NOT Python3_Interpreter_FOUND)
  message(STATUS "Unity build off: it needs Python 3 to sort the files into batches")
  set(KORVALEN_UNITY OFF)
endif()

# The target's .cpp files as absolute paths.
function(korvalen_cpp_sources target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(result)
  foreach(source IN LISTS sources)
    if(source MATCHES "\\.cpp$" AND NOT source MATCHES "\\$<")
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE source)
      list(APPEND result ${source})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(korvalen_fast_build target)
  korvalen_cpp_sources(${target} sources)
  list(LENGTH sources count)
  if(KORVALEN_UNITY AND count GREATER 1)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  endif()
  if(KORVALEN_PCH)
    # A precompiled header costs about as much as two files: worth it only for targets with more.
    get_target_property(libs ${target} LINK_LIBRARIES)
    if(libs MATCHES "GTest::")
      korvalen_shared_pch(${target} gtest <gtest/gtest.h> ${korvalen_pch_std} <filesystem>)
    elseif(count GREATER 2)
      korvalen_shared_pch(${target} std ${korvalen_pch_std})
    endif()
  endif()
endfunction()

# One precompiled header per kind and top folder (src, tests, bench, ...), made by the first
# target that asks and reused by the others: each is some 60 to 100 MB and as costly as two
# files to make, and the targets of one folder compile with the same options. Options that
# differ only in warnings or in macros the standard headers never read keep it valid; if one
# ever does not, -Winvalid-pch says so and the compiler reads the headers itself.
function(korvalen_shared_pch target kind)
  get_target_property(dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
  string(REGEX REPLACE "/.*" "" top "${rel}")
  set(key korvalen_pch_${kind}_${top})
  # Some imported packages bring macros or options the standard headers do read (SDL's
  # _REENTRANT): a target that links such a package directly keeps a header of its own. Those
  # that bring only include folders (Lua, spandsp, the movie libraries) share the folder's.
  get_target_property(libs ${target} LINK_LIBRARIES)
  foreach(lib IN LISTS libs)
    if(TARGET ${lib})
      get_target_property(imported ${lib} IMPORTED)
      get_target_property(options ${lib} INTERFACE_COMPILE_OPTIONS)
      get_target_property(definitions ${lib} INTERFACE_COMPILE_DEFINITIONS)
      if(imported AND (options OR definitions))
        target_precompile_headers(${target} PRIVATE ${ARGN})
        return()
      endif()
    endif()
  endforeach()
  get_property(owner GLOBAL PROPERTY ${key})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    set_property(GLOBAL PROPERTY ${key} ${target})
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# Every C++ target made in <folder> and the folders below it.
function(korvalen_targets_below dir out)
  set(result)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      list(APPEND result ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    korvalen_targets_below(${sub} below)
    list(APPEND result ${below})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# korvalen_fast_build_all(<folder>): korvalen_fast_build() for every target below <folder>,
# with the files of each sorted into unity batches.
function(korvalen_fast_build_all dir)
  korvalen_targets_below(${dir} targets)
  set(manifest "")
  foreach(target IN LISTS targets)
    korvalen_fast_build(${target})
    get_target_property(unity ${target} UNITY_BUILD)
    if(unity)
      korvalen_cpp_sources(${target} sources)
      foreach(source IN LISTS sources)
        string(APPEND manifest "${target}\t${source}\n")
      endforeach()
    endif()
  endforeach()
  if(NOT KORVALEN_UNITY)
    return()
  endif()
  set(base ${PROJECT_BINARY_DIR}/unity_groups)
  file(WRITE ${base}.in "${manifest}")
  execute_process(COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/unity_groups.py
                          ${KORVALEN_UNITY_BATCH} ${base}.in ${base}.txt
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cmake/unity_groups.py failed")
  endif()
  file(STRINGS ${base}.txt lines)
  foreach(line IN LISTS lines)
    string(REPLACE "\t" ";" fields "${line}")
    list(GET fields 0 target)
    list(GET fields 1 source)
    list(GET fields 2 group)
    set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${group})
  endforeach()
endfunction()

# Shared compile settings for our own targets. Third-party headers come in as SYSTEM includes so
# that -Werror applies to our code only.

set(ZELQOR_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)
set(ZELQOR_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)

function(zelqor_apply_settings target)
  target_compile_options(${target} PRIVATE ${ZELQOR_WARNINGS})
  if(ZELQOR_SANITIZE)
    target_compile_options(${target} PRIVATE ${ZELQOR_SANITIZER_FLAGS})
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(ZELQOR_FUZZ)
    # Coverage feedback for libFuzzer must come from the code under test, not only the harness.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# zelqor_library(<name> SOURCES ... DEPS ...): one library per src/ folder, target zelqor_<name>.
function(zelqor_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(zelqor_${name} STATIC ${ARG_SOURCES})
  target_include_directories(zelqor_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(zelqor_${name} PUBLIC ${ARG_DEPS})
  zelqor_apply_settings(zelqor_${name})
  if(ZELQOR_SANITIZE)
    target_link_options(zelqor_${name} INTERFACE -fsanitize=address,undefined)
  endif()
endfunction()

# The shared folder (test data) sits beside the main checkout. A git worktree elsewhere finds that
# checkout through the repository's common git directory.
set(ZELQOR_SHARED_DIR "${PROJECT_SOURCE_DIR}/../shared")
if(NOT EXISTS "${ZELQOR_SHARED_DIR}")
  execute_process(COMMAND git rev-parse --path-format=absolute --git-common-dir
                  WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE zelqor_git_common
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(zelqor_git_common AND EXISTS "${zelqor_git_common}/../../shared")
    get_filename_component(ZELQOR_SHARED_DIR "${zelqor_git_common}/../../shared" ABSOLUTE)
  endif()
endif()

# zelqor_test(<name> SOURCES ... DEPS ...): a GoogleTest executable registered with CTest.
function(zelqor_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  # The test's own folder, for its fixture files: __FILE__ may be relative (a compiler cache or a
  # prefix map rewrites it).
  target_compile_definitions(${name} PRIVATE ZELQOR_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  zelqor_apply_settings(${name})
  # gtest_discover_tests passes PROPERTIES on as a flat list, so ENVIRONMENT can carry only one
  # variable: a second one would be read as a property name and silently dropped.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT "ZELQ_SHARED_DIR=${ZELQOR_SHARED_DIR}")
endfunction()

# zelqor_folder_library(<name> DEPS ...): the library of src/<name>/, made of every .cpp file in
# that folder, so that adding a file needs no edit here.
function(zelqor_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  zelqor_library(${name} SOURCES ${sources} DEPS ${ARG_DEPS})
endfunction()

# zelqor_folder_tests(<name> DEPS ...): one test executable, tests_<name>, of every *_test.cpp in
# tests/<name>/.
function(zelqor_folder_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  zelqor_test(tests_${name} SOURCES ${sources} DEPS ${ARG_DEPS} LABELS ${name} ${ARG_LABELS})
endfunction()

# zelqor_folder_benchmarks(<name> DEPS ...): one Google Benchmark executable per *_bench.cpp in
# bench/<name>/, named bench_<file stem>.
function(zelqor_folder_benchmarks name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_bench.cpp)
  foreach(source IN LISTS sources)
    get_filename_component(stem ${source} NAME_WE)
    string(REGEX REPLACE "_bench$" "" stem ${stem})
    add_executable(bench_${stem} ${source})
    target_link_libraries(bench_${stem} PRIVATE ${ARG_DEPS} benchmark::benchmark)
    target_include_directories(bench_${stem} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    zelqor_apply_settings(bench_${stem})
    set_target_properties(bench_${stem} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/benchmarks)
  endforeach()
endfunction()

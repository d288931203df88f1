# Precompiled headers. Each source file of ours reads much of the standard library and fmt (and
# each test file GoogleTest too) before a line of its own. Two targets compile those headers once,
# corvella_pch for the program's code and corvella_test_pch for test code, and every other target
# reuses one of them (corvella_use_pch, corvella_test_code). GCC takes a precompiled header only
# where the flags and the macros it reads are the same as where it was made: so every target that
# reuses one links fmt (for FMT_SHARED), the whole build compiles with -pthread (see the top-level
# list), and a file compiled with other options skips it (corvella_beast_sources).
set(corvella_pch_headers
  <algorithm> <atomic> <chrono> <condition_variable> <cstdint> <deque> <expected> <filesystem>
  <fstream> <functional> <map> <memory> <mutex> <optional> <set> <span> <sstream> <string>
  <string_view> <thread> <unordered_map> <utility> <variant> <vector> <fmt/format.h>)
add_library(corvella_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/pch.cpp)
target_link_libraries(corvella_pch PRIVATE fmt::fmt)
target_precompile_headers(corvella_pch PRIVATE ${corvella_pch_headers})

# Test code (the test programs and their own helper libraries) builds quickly, whatever the
# build: in the sanitized build it is compiled without optimisation, which halves its compile
# time, while the code under test keeps the build's -O1 (every check stays on either way).
if(CORVELLA_BUILD_TESTS)
  add_library(corvella_test_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/pch.cpp)
  target_link_libraries(corvella_test_pch PRIVATE GTest::gtest GTest::gmock fmt::fmt)
  target_precompile_headers(corvella_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h> ${corvella_pch_headers})
  if(CORVELLA_SANITIZE)
    target_compile_options(corvella_test_pch PRIVATE -O0)
  endif()
endif()

# corvella_use_pch(<target>): the program's code of <target> reuses corvella_pch.
function(corvella_use_pch target)
  target_link_libraries(${target} PRIVATE fmt::fmt)
  target_precompile_headers(${target} REUSE_FROM corvella_pch)
endfunction()

# corvella_test_code(<target>): <target> is made only of test code (see above).
function(corvella_test_code target)
  if(NOT CORVELLA_BUILD_TESTS)
    return()
  endif()
  target_link_libraries(${target} PRIVATE fmt::fmt)
  if(CORVELLA_SANITIZE)
    target_compile_options(${target} PRIVATE -O0)
  endif()
  target_precompile_headers(${target} REUSE_FROM corvella_test_pch)
endfunction()

# corvella_add_tests(NAME <target> LABEL <area> SOURCES <files...> LIBS <libs...>
#                    [ENVIRONMENT <VAR=value>] [RESOURCE_LOCK <name>])
# One GoogleTest executable per area; every test in it carries the area's CTest label and, when
# given, runs with the one environment variable (so `ctest` alone runs it as the test script
# does; the discovered tests' properties cannot carry a list, hence one). Tests that hold a
# RESOURCE_LOCK are the crowd-sized ones, whose bounds hold only on a machine they have to
# themselves: they never run at the same time as each other, and each runs alone (RUN_SERIAL),
# since the heaviest other tests beside one at the start of a run have held a host update in a
# storm past its second. A high cost has ctest start them first (from its second run ctest
# orders by the times it measured).
function(corvella_add_tests)
  cmake_parse_arguments(ARG "" "NAME;LABEL;ENVIRONMENT;RESOURCE_LOCK" "SOURCES;LIBS" ${ARGN})
  if(NOT CORVELLA_BUILD_TESTS)
    return()
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  corvella_test_code(${ARG_NAME})
  set(properties LABELS ${ARG_LABEL} TIMEOUT 120)
  if(ARG_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT ${ARG_ENVIRONMENT})
  endif()
  if(ARG_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK ${ARG_RESOURCE_LOCK} RUN_SERIAL TRUE COST 1000)
  endif()
  # A value-parameterised test is named by its parameter's name or index: printed values would
  # make names hundreds of characters long (ctest pads every line to the longest), and a struct
  # printed as its bytes would change from build to build.
  gtest_discover_tests(${ARG_NAME} PROPERTIES ${properties} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
endfunction()

# corvella_add_bench(NAME <target> SOURCES <files...> LIBS <libs...>)
function(corvella_add_bench)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT CORVELLA_BUILD_BENCH)
    return()
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  corvella_use_pch(${ARG_NAME})
endfunction()

# corvella_beast_sources(<files...>)
# The files of the calling folder that instantiate Beast's WebSocket and HTTP templates. Their
# targets link corvella_beast, which compiles Asio and Beast themselves once. Optimising those
# templates under the sanitizers takes minutes per file, so the sanitized build compiles these
# files without optimisation (every check stays on), and so without the precompiled header made
# with the build's options; other builds leave them as they are.
function(corvella_beast_sources)
  if(CORVELLA_SANITIZE)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "-O0"
      SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

# The browser tests (label `ui`): the loopback test adapter, which carries the page's calls and
# event polls to a real host, and one test that runs every e2e test file of the page against it.
# Included by shell.cmake with the tests; `ui_dir` and `page_dir` come from there.

set(adapter_dir ${shell_dir}/tests/adapter)
# The adapter's options, routes, event log, host caller and request bodies, built once for the
# adapter and its tests.
add_library(corvella_test_adapter_parts
  ${adapter_dir}/adapter_options.cpp
  ${adapter_dir}/adapter_routes.cpp
  ${adapter_dir}/event_log.cpp
  ${adapter_dir}/host_caller.cpp
  ${adapter_dir}/invoke_body.cpp
  ${shell_dir}/tests/fakes/fake_window_facility.cpp)
target_include_directories(corvella_test_adapter_parts PUBLIC ${shell_dir}/tests)
target_link_libraries(corvella_test_adapter_parts PUBLIC corvella_shell Boost::url)
corvella_use_pch(corvella_test_adapter_parts)

add_executable(corvella-test-adapter
  ${adapter_dir}/adapter_main.cpp
  ${adapter_dir}/loopback_server.cpp
  ${adapter_dir}/test_host.cpp)
target_link_libraries(corvella-test-adapter PRIVATE corvella_test_adapter_parts corvella_startup)

corvella_add_tests(NAME corvella_test_adapter_tests LABEL ui
  SOURCES
    ${adapter_dir}/adapter_options_test.cpp
    ${adapter_dir}/adapter_routes_test.cpp
    ${adapter_dir}/event_log_test.cpp
    ${adapter_dir}/invoke_body_test.cpp
  LIBS corvella_test_adapter_parts corvella_support_testing)

if(NOT EXISTS ${ui_dir}/package.json)
  return()
endif()
find_program(NODE_PROGRAM node REQUIRED)
# Every file runs in turn against hosts of its own; under the sanitizers they take about four to
# seven minutes together (one and a half of them the song pack's import), and more than ten on a
# machine loaded by other builds. The longest test by far, it starts right after the crowd tests
# (a cost just below theirs): in ctest's first run, which orders by cost and otherwise by
# definition, it came last and then ran alone for minutes.
add_test(NAME corvella_ui_browser_tests
  COMMAND ${NODE_PROGRAM} e2e/withAdapter.mjs $<TARGET_FILE:corvella-test-adapter> ${page_dir}
  WORKING_DIRECTORY ${ui_dir})
set_tests_properties(corvella_ui_browser_tests PROPERTIES LABELS ui TIMEOUT 900 COST 900
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")

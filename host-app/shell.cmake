# The application shell: the embedded web page, the GTK/WebKitGTK windows and page bridge, the
# `corvella-karaoke` program, and their tests (label `shell`).

pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)

set(shell_dir ${CMAKE_CURRENT_SOURCE_DIR})
set(shell_gen ${CMAKE_CURRENT_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${shell_gen})

# The shell's code that needs neither GTK nor a display (shell/): the embedded page's files and
# the answers of its URI scheme, the bridge's script and reply texts, the handler that passes the
# page's host commands to the dispatcher, where the folder picker opens, how the views draw for a
# given OpenGL renderer, the application's fixed description, and the event of a window shown or
# hidden.
corvella_host_library(corvella_shell
  ${shell_dir}/src/shell/embedded_assets.cpp
  ${shell_dir}/src/shell/asset_response.cpp
  ${shell_dir}/src/shell/bridge_protocol.cpp
  ${shell_dir}/src/shell/dispatch_handler.cpp
  ${shell_dir}/src/shell/folder_picker_start.cpp
  ${shell_dir}/src/shell/render_policy.cpp
  ${shell_dir}/src/shell/shell_config.cpp
  ${shell_dir}/src/shell/window_events.cpp)
target_link_libraries(corvella_shell PUBLIC corvella_command_table corvella_platform
  PRIVATE corvella_support PkgConfig::BROTLI PkgConfig::GLIB)

# Build-time tool that compresses a web build folder into a C++ asset table.
add_executable(corvella_asset_packer ${shell_dir}/tools/asset_packer.cpp)
target_link_libraries(corvella_asset_packer PRIVATE corvella_shell PkgConfig::BROTLI)
corvella_use_pch(corvella_asset_packer)

# corvella_pack_assets(<output .cpp> <function> <folder> <dependencies...>)
function(corvella_pack_assets output function folder)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
      $<TARGET_FILE:corvella_asset_packer> ${folder} ${output} ${function}
    DEPENDS corvella_asset_packer ${ARGN}
    COMMENT "Embedding ${folder}"
    VERBATIM)
endfunction()

# The page the program embeds: the web interface's Vite build when host-app/ui exists (built by
# ui/page.cmake, which the top-level list includes first), else the small stand-in page of the
# tests.
set(ui_dir ${shell_dir}/ui)
if(TARGET corvella_ui_page)
  set(page_dir ${ui_page_dir})
  set(page_deps corvella_ui_page ${ui_page_stamp})
  # The page's own unit tests (Vitest), over the packages the build installed.
  if(CORVELLA_BUILD_TESTS)
    add_test(NAME corvella_ui_tests COMMAND ${NPM_PROGRAM} test WORKING_DIRECTORY ${ui_dir})
    set_tests_properties(corvella_ui_tests PROPERTIES LABELS ui TIMEOUT 300)
  endif()
else()
  set(page_dir ${shell_dir}/tests/fixtures/page)
  file(GLOB_RECURSE page_deps CONFIGURE_DEPENDS ${page_dir}/*)
endif()
corvella_pack_assets(${shell_gen}/page_assets.cpp embedded_page_assets ${page_dir} ${page_deps})
add_library(corvella_page_assets ${shell_gen}/page_assets.cpp)
target_link_libraries(corvella_page_assets PUBLIC corvella_shell)

# The GTK/WebKitGTK shell (gtk/).
corvella_host_library(corvella_gtk
  ${shell_dir}/src/gtk/main_loop_post.cpp
  ${shell_dir}/src/gtk/catalog_handover.cpp
  ${shell_dir}/src/gtk/asset_scheme.cpp
  ${shell_dir}/src/gtk/gl_renderer.cpp
  ${shell_dir}/src/gtk/folder_chooser.cpp
  ${shell_dir}/src/gtk/gtk_page_bridge.cpp
  ${shell_dir}/src/gtk/gtk_app_windows.cpp
  ${shell_dir}/src/gtk/gtk_shell.cpp)
target_link_libraries(corvella_gtk PUBLIC corvella_shell corvella_platform PkgConfig::GTK3
  PkgConfig::WEBKIT PRIVATE corvella_command_table PkgConfig::EPOXY)

# Start-up (startup/): claims the catalog, builds the host's state, reads what the catalog keeps,
# runs the shell.
corvella_host_library(corvella_startup
  ${shell_dir}/src/startup/catalog_claim.cpp
  ${shell_dir}/src/startup/fatal_error.cpp
  ${shell_dir}/src/startup/startup_playlist.cpp
  ${shell_dir}/src/startup/startup_state.cpp
  ${shell_dir}/src/startup/startup.cpp)
target_link_libraries(corvella_startup
  PUBLIC corvella_gtk corvella_host_audio corvella_state corvella_platform corvella_catalog
  PRIVATE corvella_shell corvella_command_table corvella_library corvella_support)

# The program.
add_executable(corvella-karaoke ${shell_dir}/app/main.cpp)
target_link_libraries(corvella-karaoke PRIVATE corvella_startup corvella_page_assets)

if(NOT CORVELLA_BUILD_TESTS)
  return()
endif()

set(fixture_page ${shell_dir}/tests/fixtures/page)
file(GLOB_RECURSE fixture_page_files CONFIGURE_DEPENDS ${fixture_page}/*)
corvella_pack_assets(${shell_gen}/fixture_assets.cpp fixture_page_assets ${fixture_page}
  ${fixture_page_files})
add_library(corvella_fixture_assets ${shell_gen}/fixture_assets.cpp)
target_link_libraries(corvella_fixture_assets PUBLIC corvella_shell)

corvella_add_tests(NAME corvella_shell_tests LABEL shell
  SOURCES
    ${shell_dir}/tests/embedded_assets_test.cpp
    ${shell_dir}/tests/asset_response_test.cpp
    ${shell_dir}/tests/bridge_protocol_test.cpp
    ${shell_dir}/tests/folder_picker_start_test.cpp
    ${shell_dir}/tests/lyrics_window_test.cpp
    ${shell_dir}/tests/render_policy_test.cpp
    ${shell_dir}/tests/startup_playlist_test.cpp
    ${shell_dir}/tests/packaging_icons_test.cpp
    ${shell_dir}/tests/startup_state_test.cpp
    ${shell_dir}/tests/fakes/fake_audio_player.cpp
    ${shell_dir}/tests/fakes/fake_window_facility.cpp
    ${shell_dir}/tests/fakes/recording_event_sink.cpp
  LIBS corvella_shell corvella_startup corvella_commands corvella_library corvella_fixture_assets
    corvella_page_assets corvella_support_testing)
target_include_directories(corvella_shell_tests PRIVATE ${shell_dir}/tests)
target_compile_definitions(corvella_shell_tests PRIVATE
  CORVELLA_FIXTURE_PAGE_DIR="${fixture_page}" CORVELLA_PAGE_DIR="${page_dir}"
  CORVELLA_HOST_DIR="${shell_dir}")

# Where a test runs WebKitGTK, or the real program that does: webkit_ubsan.supp says why UBSan
# needs a suppression there.
set(webkit_ubsan "print_stacktrace=1:halt_on_error=1")
string(APPEND webkit_ubsan ":suppressions=${shell_dir}/tests/e2e/webkit_ubsan.supp")

# The real program started many times without a display: the lines it owes standard error.
corvella_add_tests(NAME corvella_program_start_test LABEL shell
  SOURCES ${shell_dir}/tests/e2e/program_start_lines_test.cpp
  ENVIRONMENT "UBSAN_OPTIONS=${webkit_ubsan}")
target_compile_definitions(corvella_program_start_test PRIVATE
  CORVELLA_PROGRAM="$<TARGET_FILE:corvella-karaoke>")
add_dependencies(corvella_program_start_test corvella-karaoke)

include(${shell_dir}/browser_tests.cmake)

# Tests of real windows run under a virtual X server, one at a time. They start early (a cost
# above the plain tests'), so that their turns in a row do not end the run with one core idle.
find_program(XVFB_RUN_PROGRAM xvfb-run)
if(NOT XVFB_RUN_PROGRAM)
  message(WARNING "xvfb-run not found: the window tests are not added (scripts/install-deps.sh installs it)")
  return()
endif()

# corvella_add_window_test(<name> <sources...>): one GoogleTest program under xvfb-run.
function(corvella_add_window_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE corvella_gtk corvella_fixture_assets GTest::gtest
    GTest::gmock)
  corvella_test_code(${name})
  target_compile_definitions(${name} PRIVATE CORVELLA_FIXTURE_PAGE_DIR="${fixture_page}")
  add_test(NAME ${name}
    COMMAND ${XVFB_RUN_PROGRAM} -a -s "-screen 0 1600x1200x24 -nolisten tcp"
      $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES LABELS shell TIMEOUT 240 RESOURCE_LOCK xvfb COST 100
    ENVIRONMENT "WEBKIT_DISABLE_COMPOSITING_MODE=1;ASAN_OPTIONS=detect_leaks=0;UBSAN_OPTIONS=${webkit_ubsan};NO_AT_BRIDGE=1;GDK_BACKEND=x11;SDL_AUDIODRIVER=dummy")
endfunction()

corvella_add_window_test(corvella_shell_window_tests
  ${shell_dir}/tests/e2e/window_test_main.cpp
  ${shell_dir}/tests/e2e/page_driver.cpp
  ${shell_dir}/tests/e2e/page_bridge_test.cpp
  ${shell_dir}/tests/e2e/app_windows_test.cpp
  ${shell_dir}/tests/e2e/main_loop_post_test.cpp
  ${shell_dir}/tests/fakes/fake_window_facility.cpp
  ${shell_dir}/tests/fakes/recording_event_sink.cpp)
target_include_directories(corvella_shell_window_tests PRIVATE ${shell_dir}/tests)
target_link_libraries(corvella_shell_window_tests PRIVATE corvella_commands corvella_support_testing)

corvella_add_window_test(corvella_program_smoke_test
  ${shell_dir}/tests/e2e/window_test_main.cpp
  ${shell_dir}/tests/e2e/page_driver.cpp
  ${shell_dir}/tests/e2e/running_program.cpp
  ${shell_dir}/tests/e2e/program_smoke_test.cpp)
find_package(X11 REQUIRED)
find_package(SQLite3 REQUIRED)
target_link_libraries(corvella_program_smoke_test PRIVATE X11::X11 SQLite::SQLite3)
target_compile_definitions(corvella_program_smoke_test PRIVATE
  CORVELLA_PROGRAM="$<TARGET_FILE:corvella-karaoke>")
add_dependencies(corvella_program_smoke_test corvella-karaoke)

# The real program started again on the same catalog and on another, with and without a session
# bus, and its clean exit.
corvella_add_window_test(corvella_program_second_start_test
  ${shell_dir}/tests/e2e/window_test_main.cpp
  ${shell_dir}/tests/e2e/running_program.cpp
  ${shell_dir}/tests/e2e/program_second_start_test.cpp)
target_link_libraries(corvella_program_second_start_test PRIVATE X11::X11 SQLite::SQLite3)
target_compile_definitions(corvella_program_second_start_test PRIVATE
  CORVELLA_PROGRAM="$<TARGET_FILE:corvella-karaoke>")
add_dependencies(corvella_program_second_start_test corvella-karaoke)
set_tests_properties(corvella_program_second_start_test PROPERTIES TIMEOUT 400)

# The real page in the real main window over a host wired as start-up wires it.
corvella_add_window_test(corvella_library_burst_window_test
  ${shell_dir}/tests/e2e/window_test_main.cpp
  ${shell_dir}/tests/e2e/page_driver.cpp
  ${shell_dir}/tests/e2e/library_burst_window_test.cpp)
target_link_libraries(corvella_library_burst_window_test PRIVATE corvella_startup
  corvella_page_assets corvella_support_testing)
# Under the sanitizers the host imports the pack's 2,000 songs in one to three minutes.
set_tests_properties(corvella_library_burst_window_test PROPERTIES TIMEOUT 400)

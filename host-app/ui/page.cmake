# The web interface's Vite build, which the program embeds (host-app/shell.cmake). Included from
# the top-level list before the subsystems, so that its steps come first in the build file: ninja
# starts ready steps in the order they are written, and written last they waited for every
# compilation and then ran alone while the other cores idled.
#
# Sets `ui_page_dir`, the built page's folder, and the target `corvella_ui_page` that builds it.
set(ui_dir ${CMAKE_CURRENT_LIST_DIR})
find_program(NPM_PROGRAM npm REQUIRED)

# The npm packages are installed once per checkout, into ui/node_modules, which every build folder
# shares: a build folder's first build installs them only when they are older than the lock file.
set(ui_installed ${CMAKE_BINARY_DIR}/host-app/ui-npm-ci.stamp)
add_custom_command(OUTPUT ${ui_installed}
  COMMAND ${CMAKE_COMMAND} -DNPM=${NPM_PROGRAM} -DUI_DIR=${ui_dir}
    -P ${ui_dir}/../tools/npm_ci_once.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${ui_installed}
  DEPENDS ${ui_dir}/package-lock.json ${ui_dir}/package.json ${ui_dir}/../tools/npm_ci_once.cmake
  COMMENT "Installing the web interface's npm packages"
  VERBATIM)

file(GLOB ui_top_files CONFIGURE_DEPENDS ${ui_dir}/*.html ${ui_dir}/*.ts ${ui_dir}/*.json)
file(GLOB_RECURSE ui_src_files CONFIGURE_DEPENDS ${ui_dir}/src/* ${ui_dir}/public/*)
set(ui_page_dir ${CMAKE_BINARY_DIR}/host-app/ui-dist)
set(ui_page_stamp ${CMAKE_BINARY_DIR}/host-app/ui-dist.stamp)
add_custom_command(OUTPUT ${ui_page_stamp}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${ui_page_dir}
  COMMAND ${NPM_PROGRAM} run build -- --outDir ${ui_page_dir} --emptyOutDir
  COMMAND ${CMAKE_COMMAND} -E touch ${ui_page_stamp}
  WORKING_DIRECTORY ${ui_dir}
  DEPENDS ${ui_installed} ${ui_top_files} ${ui_src_files}
  COMMENT "Building the web interface"
  VERBATIM)
add_custom_target(corvella_ui_page DEPENDS ${ui_page_stamp})

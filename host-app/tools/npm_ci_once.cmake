# cmake -DNPM=<npm> -DUI_DIR=<the web interface's folder> -P npm_ci_once.cmake
# Runs `npm ci` in UI_DIR unless its node_modules was installed after the last change of
# package.json and package-lock.json (npm writes node_modules/.package-lock.json at each install),
# so that a second build folder of the same checkout does not install the packages again.
cmake_minimum_required(VERSION 3.25)

set(installed ${UI_DIR}/node_modules/.package-lock.json)
if(EXISTS ${installed}
    AND NOT ${UI_DIR}/package-lock.json IS_NEWER_THAN ${installed}
    AND NOT ${UI_DIR}/package.json IS_NEWER_THAN ${installed})
  message(STATUS "The web interface's npm packages are installed")
  return()
endif()
execute_process(COMMAND ${NPM} ci --no-audit --no-fund WORKING_DIRECTORY ${UI_DIR}
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "npm ci failed in ${UI_DIR}")
endif()

# Checks that no include of the host application runs up its layers.
#
#   cmake -DROOT=<host-app folder> -DLAYERS=<layers> -P check_layering.cmake
#
# LAYERS lists the layers lowest first, separated by "|", the folders of one layer by ","
# ("platform|state|library,audio|..."). Every C++ file under ROOT/src and
# ROOT/include/corvella/host belongs to the folder it sits in directly below those roots. An
# include names a host folder as "corvella/host/<folder>/..." or, from src/ and in quotes, as
# "<folder>/..." (<gtk/gtk.h> is GTK's own); it may name only the file's own folder or a folder
# of a lower layer. A file outside every layer's folders, and each include that names a folder
# of its own layer or above, is reported; any report fails the check.

if(NOT DEFINED ROOT OR NOT DEFINED LAYERS)
  message(FATAL_ERROR "usage: cmake -DROOT=<folder> -DLAYERS=<layers> -P check_layering.cmake")
endif()

string(REPLACE "|" ";" layer_list "${LAYERS}")
set(rank 0)
foreach(layer IN LISTS layer_list)
  string(REPLACE "," ";" folders "${layer}")
  foreach(folder IN LISTS folders)
    set(rank_of_${folder} ${rank})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

# The file an include line names (`path`) and the host folder it lies in (`folder`, "" for none).
function(included line base path_var folder_var)
  set(path "")
  set(folder "")
  if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]+)[\">]")
    set(quoted "${CMAKE_MATCH_1}")
    set(path "${CMAKE_MATCH_2}")
    if(path MATCHES "^corvella/host/([A-Za-z0-9_]+)/")
      set(folder "${CMAKE_MATCH_1}")
    elseif(base STREQUAL "src" AND quoted STREQUAL "\"" AND path MATCHES "^([A-Za-z0-9_]+)/")
      if(DEFINED rank_of_${CMAKE_MATCH_1})
        set(folder "${CMAKE_MATCH_1}")
      endif()
    endif()
  endif()
  set(${path_var} "${path}" PARENT_SCOPE)
  set(${folder_var} "${folder}" PARENT_SCOPE)
endfunction()

set(reports "")
foreach(base src include/corvella/host)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${ROOT}/${base}"
    "${ROOT}/${base}/*.h" "${ROOT}/${base}/*.cpp")
  list(SORT files)
  foreach(file IN LISTS files)
    string(REGEX MATCH "^[^/]+" from "${file}")
    if(from STREQUAL file OR NOT DEFINED rank_of_${from})
      list(APPEND reports "${base}/${file} is in no layer's folder")
      continue()
    endif()
    file(STRINGS "${ROOT}/${base}/${file}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      included("${line}" "${base}" path to)
      if(to STREQUAL "" OR to STREQUAL from)
        continue()
      endif()
      if(NOT DEFINED rank_of_${to})
        list(APPEND reports "${base}/${file} includes ${path}: ${to}/ is in no layer")
      elseif(NOT rank_of_${to} LESS rank_of_${from})
        list(APPEND reports "${base}/${file} includes ${path}: ${to}/ is not below ${from}/")
      endif()
    endforeach()
  endforeach()
endforeach()

if(reports)
  list(JOIN reports "\n  " text)
  message(FATAL_ERROR "Includes that run up the host's layers:\n  ${text}")
endif()
message(STATUS "No include runs up the host's layers (${LAYERS})")

# Fails when a folder includes a folder that is not below it in the layering of the map
# (docs/architecture.md), or when a folder of the tree is missing from the map.
#
#   cmake -DROOT=<tree> -DMAP=<map.md> -P checklayers.cmake
#
# The map's layer table has one row per folder: | number | `folder/` | ... |, lowest number at
# the bottom. A folder may include its own headers and those of folders with a lower number;
# folders with the same number do not include each other.

cmake_minimum_required(VERSION 3.21)

if(NOT ROOT OR NOT MAP)
  message(FATAL_ERROR "usage: cmake -DROOT=<tree> -DMAP=<map.md> -P checklayers.cmake")
endif()

get_filename_component(ROOT "${ROOT}" ABSOLUTE)
file(STRINGS "${MAP}" rows REGEX "^\\| *[0-9]+ *\\| *`[^`]+` *\\|")
set(mapped "")
foreach(row IN LISTS rows)
  string(REGEX MATCH "^\\| *([0-9]+) *\\| *`([^`]+)`" matched "${row}")
  set(number "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "/$" "" folder "${CMAKE_MATCH_2}")
  set("layer_${folder}" "${number}")
  list(APPEND mapped "${folder}")
endforeach()
if(NOT mapped)
  message(FATAL_ERROR "${MAP}: no layer table found")
endif()

file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/src/*.h" "${ROOT}/src/*.cpp" "${ROOT}/tools/*.h"
     "${ROOT}/tools/*.cpp")
list(SORT sources)
set(problems 0)
set(unmapped "")
foreach(file IN LISTS sources)
  get_filename_component(folder "${file}" DIRECTORY)
  if(NOT DEFINED "layer_${folder}")
    if(NOT folder IN_LIST unmapped)
      list(APPEND unmapped "${folder}")
      message("${folder}: not in the layer table of ${MAP}")
      math(EXPR problems "${problems} + 1")
    endif()
    continue()
  endif()
  set(own "${layer_${folder}}")
  file(STRINGS "${ROOT}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX MATCH "\"([^\"]+)\"" matched "${line}")
    set(header "${CMAKE_MATCH_1}")
    # Headers are found beside the file first, then from src/.
    if(EXISTS "${ROOT}/${folder}/${header}")
      get_filename_component(target "${folder}/${header}" DIRECTORY)
    elseif(EXISTS "${ROOT}/src/${header}")
      get_filename_component(target "src/${header}" DIRECTORY)
    else()
      continue() # not ours (generated, or from a library)
    endif()
    if(target STREQUAL folder)
      continue()
    endif()
    if(NOT DEFINED "layer_${target}")
      message("${file}: includes \"${header}\" of ${target}, which is not in the layer table")
      math(EXPR problems "${problems} + 1")
    elseif(NOT layer_${target} LESS own)
      message("${file}: ${folder} (layer ${own}) includes \"${header}\" of ${target} (layer ${layer_${target}})")
      math(EXPR problems "${problems} + 1")
    endif()
  endforeach()
endforeach()

if(problems GREATER 0)
  message(FATAL_ERROR "${problems} problem(s) with the layering of ${MAP}")
endif()
list(LENGTH sources count)
message(STATUS "layering holds: ${count} files in ${ROOT}")

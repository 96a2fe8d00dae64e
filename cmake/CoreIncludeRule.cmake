# SPDX-License-Identifier: GPL-3.0-or-later
# The core needs no window, and the build keeps it so: before the core library is compiled, every
# one of its files is checked by CoreIncludes.cmake, and the build fails on a file that includes a
# widget header, the editor component or a window file of the program. The core's files are also
# left in YRN_CORE_FILES for the tests of the rule itself.
set(YRN_CORE_INCLUDES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/CoreIncludes.cmake")

function(yrn_check_core_includes target)
  get_target_property(_sources ${target} SOURCES)
  get_target_property(_dir ${target} SOURCE_DIR)
  set(_files "")
  foreach(_source IN LISTS _sources)
    cmake_path(ABSOLUTE_PATH _source BASE_DIRECTORY "${_dir}" NORMALIZE OUTPUT_VARIABLE _file)
    list(APPEND _files "${_file}")
  endforeach()
  get_target_property(_qt Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
  list(FILTER _qt INCLUDE REGEX "/QtCore$")
  list(GET _qt 0 _qtcore)
  set(YRN_QTCORE_INCLUDE_DIR "${_qtcore}" PARENT_SCOPE)
  set(YRN_CORE_FILES "${_files}" PARENT_SCOPE)
  # The compiler's own folders, where the C library's headers are.
  list(JOIN CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES "|" _system)
  set(YRN_SYSTEM_INCLUDE_DIRS "${_system}" PARENT_SCOPE)

  list(JOIN _files "\n" _text)
  set(_list "${CMAKE_BINARY_DIR}/${target}-files.txt")
  set(_stamp "${CMAKE_BINARY_DIR}/${target}-includes.stamp")
  file(GENERATE OUTPUT "${_list}" CONTENT "${_text}\n--\n${_text}\n")
  add_custom_command(OUTPUT "${_stamp}"
    COMMAND ${CMAKE_COMMAND} "-DLIST=${_list}" "-DQTCORE=${_qtcore}" "-DROOT=${PROJECT_SOURCE_DIR}"
      "-DSYSTEM=${_system}" -P "${YRN_CORE_INCLUDES_SCRIPT}"
    COMMAND ${CMAKE_COMMAND} -E touch "${_stamp}"
    DEPENDS ${_files} "${_list}" "${YRN_CORE_INCLUDES_SCRIPT}"
    COMMENT "Checking that ${target} includes no window code"
    VERBATIM)
  add_custom_target(${target}_includes DEPENDS "${_stamp}")
  add_dependencies(${target} ${target}_includes)
endfunction()

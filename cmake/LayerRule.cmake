# SPDX-License-Identifier: GPL-3.0-or-later
# The folder is the layer, and the build keeps it so: before the core library is compiled, every
# source file of the subsystem folders is checked by LayerIncludes.cmake (a new file too, found
# by its folder), and the build fails on a core file that includes a widget header, the editor
# component or a window file, or on a platform-layer file that includes a window, a command or a
# cipher file. The core library itself must hold exactly the files under */core/.
set(YRN_LAYER_INCLUDES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/LayerIncludes.cmake")

function(yrn_check_layers core_target)
  get_target_property(_qt Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
  list(FILTER _qt INCLUDE REGEX "/QtCore$")
  list(GET _qt 0 _qtcore)
  set(YRN_QTCORE_INCLUDE_DIR "${_qtcore}" PARENT_SCOPE)
  # The compiler's own folders, where the C library's headers are.
  list(JOIN CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES "|" _system)
  set(YRN_SYSTEM_INCLUDE_DIRS "${_system}" PARENT_SCOPE)

  set(_subsystems app cipher document commands)
  set(_globs "")
  foreach(_sub IN LISTS _subsystems)
    list(APPEND _globs "${PROJECT_SOURCE_DIR}/${_sub}/*.h" "${PROJECT_SOURCE_DIR}/${_sub}/*.cpp")
  endforeach()
  file(GLOB_RECURSE _files CONFIGURE_DEPENDS LIST_DIRECTORIES false ${_globs})

  # The core library and the */core/ folders hold the same files.
  get_target_property(_sources ${core_target} SOURCES)
  get_target_property(_dir ${core_target} SOURCE_DIR)
  set(_in_target "")
  foreach(_source IN LISTS _sources)
    cmake_path(ABSOLUTE_PATH _source BASE_DIRECTORY "${_dir}" NORMALIZE OUTPUT_VARIABLE _file)
    list(APPEND _in_target "${_file}")
    file(RELATIVE_PATH _rel "${PROJECT_SOURCE_DIR}" "${_file}")
    if(NOT _rel MATCHES "^(app|cipher|document|commands)/core/")
      message(FATAL_ERROR "${_file} is in ${core_target} but not under a core/ folder")
    endif()
  endforeach()
  foreach(_file IN LISTS _files)
    file(RELATIVE_PATH _rel "${PROJECT_SOURCE_DIR}" "${_file}")
    if(_rel MATCHES "^[^/]+/core/" AND NOT _file IN_LIST _in_target)
      message(FATAL_ERROR "${_file} is under a core/ folder but not in ${core_target}")
    endif()
  endforeach()

  set(_stamp "${CMAKE_BINARY_DIR}/layer-includes.stamp")
  add_custom_command(OUTPUT "${_stamp}"
    COMMAND ${CMAKE_COMMAND} "-DROOT=${PROJECT_SOURCE_DIR}" "-DQTCORE=${_qtcore}"
      "-DSYSTEM=${_system}" -P "${YRN_LAYER_INCLUDES_SCRIPT}"
    COMMAND ${CMAKE_COMMAND} -E touch "${_stamp}"
    DEPENDS ${_files} "${YRN_LAYER_INCLUDES_SCRIPT}"
    COMMENT "Checking that each layer includes only what it may"
    VERBATIM)
  add_custom_target(layer_includes DEPENDS "${_stamp}")
  add_dependencies(${core_target} layer_includes)
endfunction()

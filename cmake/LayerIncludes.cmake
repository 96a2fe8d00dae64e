# SPDX-License-Identifier: GPL-3.0-or-later
# The layer rule, run as a script:
#   cmake -DROOT=DIR -DQTCORE=DIR -DSYSTEM=DIR|DIR... [-DFILE=F -DAS=PATH] -P LayerIncludes.cmake
# The folder a file is in is its layer:
#   <subsystem>/core/   needs no window: it may include only files under a */core/ folder, Qt
#                       Core's headers (found in QTCORE), the standard C++ library and the
#                       system's headers (found in one of the SYSTEM folders);
#   app/services/       the platform layer on Qt: it may include files under app/core/ and
#                       app/services/ only (no window, no file command, no cipher), and any Qt;
#   anything else       the windows and commands, on top of both.
# Every source file under ROOT's subsystem folders is checked; with FILE, only that file, as if
# it were at AS (a path from ROOT), which is how the rule's own tests plant a violation. A quoted
# include is looked for beside the file first, then from ROOT; one found in neither is made by
# the build. Anything that breaks the rule fails
# with a message that names the file and the header.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" _system "${SYSTEM}")

if(FILE)
  set(_files "${FILE}")
else()
  file(GLOB_RECURSE _files LIST_DIRECTORIES false
    "${ROOT}/app/*.h" "${ROOT}/app/*.cpp" "${ROOT}/cipher/*.h" "${ROOT}/cipher/*.cpp"
    "${ROOT}/document/*.h" "${ROOT}/document/*.cpp" "${ROOT}/commands/*.h"
    "${ROOT}/commands/*.cpp")
endif()

set(_broken "")
foreach(_file IN LISTS _files)
  if(FILE)
    set(_as "${AS}")
  else()
    file(RELATIVE_PATH _as "${ROOT}" "${_file}")
  endif()
  if(_as MATCHES "^[^/]+/core/")
    set(_layer core)
  elseif(_as MATCHES "^app/services/")
    set(_layer services)
  else()
    continue()
  endif()
  get_filename_component(_dir "${_as}" DIRECTORY)
  file(STRINGS "${_file}" _includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(_line IN LISTS _includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"].*" "\\1;\\2" _parts "${_line}")
    list(GET _parts 0 _kind)
    list(GET _parts 1 _name)
    set(_ok FALSE)
    if(_kind STREQUAL "\"")
      # The program's own file, as a path from ROOT.
      set(_included "${_name}")
      if(EXISTS "${ROOT}/${_dir}/${_name}")
        cmake_path(SET _included NORMALIZE "${_dir}/${_name}")
      endif()
      if(NOT EXISTS "${ROOT}/${_included}")
        # Made by the build (the version header): data, no code of any layer.
        set(_ok TRUE)
      elseif(_layer STREQUAL "core" AND _included MATCHES "^[^/]+/core/")
        set(_ok TRUE)
      elseif(_layer STREQUAL "services" AND _included MATCHES "^app/(core|services)/")
        set(_ok TRUE)
      endif()
    elseif(_layer STREQUAL "services")
      set(_ok TRUE)
    elseif(_name MATCHES "^Q")
      if(EXISTS "${QTCORE}/${_name}" OR _name MATCHES "^QtCore/")
        set(_ok TRUE)
      endif()
    elseif(NOT _name MATCHES "\\.")
      set(_ok TRUE)
    else()
      foreach(_root IN LISTS _system)
        if(EXISTS "${_root}/${_name}")
          set(_ok TRUE)
        endif()
      endforeach()
    endif()
    if(NOT _ok)
      string(APPEND _broken "  ${_as}: ${_name} is not allowed in the ${_layer} layer\n")
    endif()
  endforeach()
endforeach()

if(_broken)
  message(FATAL_ERROR "A file under */core/ may include only */core/ files, Qt Core and the "
    "system's headers; a file under app/services/ only app/core/ and app/services/ files, Qt "
    "and the system's headers:\n${_broken}")
endif()

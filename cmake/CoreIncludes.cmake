# SPDX-License-Identifier: GPL-3.0-or-later
# The core's include rule, run as a script:
#   cmake -DLIST=FILE -DQTCORE=DIR -DROOT=DIR -DSYSTEM=DIR|DIR... -P CoreIncludes.cmake
# LIST names one file a line: the core's own files, then a line "--", then the files to check
# (usually the same). A file to check may include
#   - a file of the core, by its path from the top of the source tree or beside itself;
#   - a Qt header that Qt Core has (found in the QTCORE folder);
#   - a standard C++ header, or a system header found in one of the SYSTEM folders.
# Anything else, such as a widget header or the editor component's, fails with a message that
# names the file and the header.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" _system "${SYSTEM}")
file(STRINGS "${LIST}" _lines)
list(FIND _lines "--" _split)
list(SUBLIST _lines 0 ${_split} _core)
math(EXPR _from "${_split} + 1")
list(SUBLIST _lines ${_from} -1 _checked)

set(_broken "")
foreach(_file IN LISTS _checked)
  get_filename_component(_dir "${_file}" DIRECTORY)
  file(STRINGS "${_file}" _includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(_line IN LISTS _includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"].*" "\\1;\\2" _parts "${_line}")
    list(GET _parts 0 _kind)
    list(GET _parts 1 _name)
    set(_ok FALSE)
    if(_kind STREQUAL "\"")
      foreach(_root "${_dir}" "${ROOT}")
        if("${_root}/${_name}" IN_LIST _core)
          set(_ok TRUE)
        endif()
      endforeach()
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
      string(APPEND _broken "  ${_file}: ${_name} is not core code\n")
    endif()
  endforeach()
endforeach()

if(_broken)
  message(FATAL_ERROR "The core may include only its own files, Qt Core and the system's "
    "headers:\n${_broken}")
endif()

# SPDX-License-Identifier: GPL-3.0-or-later
# Where YRN is installed: the program and its QScintilla in a folder of their own (the key file
# goes beside the program), the yrn command on the search path, and what the desktop needs (menu
# entry, icons, AppStream data, manual page, documentation) in a shared data folder.
#
# A program folder under the user's home is a per-user install that needs no root: the desktop's
# files go into $XDG_DATA_HOME (or ~/.local/share), the command into ~/.local/bin. Any other
# folder is a system-wide install into /usr/share and /usr/bin.
set(YRN_DESKTOP_DATA_DIR "" CACHE PATH
  "Shared data folder for the desktop files (empty: chosen by the program folder)")
set(YRN_COMMAND_DIR "" CACHE PATH
  "Folder on the search path for the yrn command (empty: chosen by the program folder)")

file(TO_CMAKE_PATH "$ENV{HOME}" _home)
string(FIND "${YRN_INSTALL_DIR}/" "${_home}/" _in_home)
if(_home AND NOT _home STREQUAL "/" AND _in_home EQUAL 0)
  set(YRN_PER_USER ON)
  file(TO_CMAKE_PATH "$ENV{XDG_DATA_HOME}" _data)
  # The base directory rule: a relative value is ignored.
  if(NOT IS_ABSOLUTE "${_data}")
    set(_data "${_home}/.local/share")
  endif()
  set(_command "${_home}/.local/bin")
else()
  set(YRN_PER_USER OFF)
  set(_data "/usr/share")
  set(_command "/usr/bin")
endif()
if(YRN_DESKTOP_DATA_DIR)
  set(_data "${YRN_DESKTOP_DATA_DIR}")
endif()
if(YRN_COMMAND_DIR)
  set(_command "${YRN_COMMAND_DIR}")
endif()
message(STATUS "YRN goes into ${YRN_INSTALL_DIR}, its command into ${_command}, "
  "its desktop files into ${_data}")

# How the manual page tells to write the key file: as root for the system's program folder.
if(YRN_PER_USER)
  set(YRN_KEY_FILE_COMMANDS
    "(umask 077; printf \\(aqmy secret key\\(rsr\\(rsn\\(aq > ${YRN_INSTALL_DIR}/key.log)")
else()
  set(YRN_KEY_FILE_COMMANDS
    "sudo install \\-m 600 \\-o \"$USER\" /dev/null ${YRN_INSTALL_DIR}/key.log\n"
    "printf \\(aqmy secret key\\(rsr\\(rsn\\(aq | sudo tee ${YRN_INSTALL_DIR}/key.log >/dev/null")
  string(JOIN "" YRN_KEY_FILE_COMMANDS ${YRN_KEY_FILE_COMMANDS})
endif()

# The package's changelog begins with the version being built.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/changelog" _latest LIMIT_COUNT 1)
if(NOT _latest MATCHES "^yrn \\(${YRN_PACKAGE_VERSION}\\) ")
  message(FATAL_ERROR "app/desktop/changelog does not begin with version ${YRN_PACKAGE_VERSION}: "
    "add an entry for it")
endif()

set(_desktop "${CMAKE_BINARY_DIR}/desktop")
configure_file("${CMAKE_CURRENT_LIST_DIR}/yrn.desktop.in" "${CMAKE_BINARY_DIR}/yrn.desktop" @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/yrn.metainfo.xml.in" "${CMAKE_BINARY_DIR}/yrn.metainfo.xml"
  @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/yrn.1.in" "${_desktop}/yrn.1" @ONLY)
# The command: a link to the program, which still finds its key file beside its real self.
file(CREATE_LINK "${YRN_INSTALL_DIR}/yrn" "${_desktop}/yrn" SYMBOLIC)

# Manual page and changelog, compressed as Debian keeps them (no name or time in the header).
foreach(_doc "${_desktop}/yrn.1" "${CMAKE_CURRENT_LIST_DIR}/changelog")
  get_filename_component(_name "${_doc}" NAME)
  add_custom_command(OUTPUT "${_desktop}/${_name}.gz"
    COMMAND sh -c "gzip -9nc \"$1\" >\"$2\"" sh "${_doc}" "${_desktop}/${_name}.gz"
    DEPENDS "${_doc}"
    VERBATIM)
  list(APPEND _compressed "${_desktop}/${_name}.gz")
endforeach()
add_custom_target(yrn_docs ALL DEPENDS ${_compressed})

install(TARGETS yrn RUNTIME DESTINATION .)
install(FILES "${_desktop}/yrn" DESTINATION "${_command}")
install(FILES "${CMAKE_BINARY_DIR}/yrn.desktop" DESTINATION "${_data}/applications"
  RENAME "${YRN_DESKTOP_ID}.desktop")
install(FILES "${CMAKE_BINARY_DIR}/yrn.metainfo.xml" DESTINATION "${_data}/metainfo"
  RENAME "${YRN_DESKTOP_ID}.metainfo.xml")
# The icon drawn at each size by make-icons.py.
foreach(_size 16 24 32 48 64 128 256)
  install(FILES "${CMAKE_CURRENT_LIST_DIR}/yrn-${_size}.png"
    DESTINATION "${_data}/icons/hicolor/${_size}x${_size}/apps" RENAME yrn.png)
endforeach()
install(FILES "${CMAKE_CURRENT_LIST_DIR}/yrn.svg" DESTINATION "${_data}/icons/hicolor/scalable/apps")
install(FILES "${_desktop}/yrn.1.gz" DESTINATION "${_data}/man/man1")
install(FILES "${YRN_COPYRIGHT}" DESTINATION "${_data}/doc/yrn")
install(FILES "${_desktop}/changelog.gz" DESTINATION "${_data}/doc/yrn")
if(NOT YRN_PER_USER)
  install(FILES "${CMAKE_CURRENT_LIST_DIR}/lintian-overrides" DESTINATION "${_data}/lintian/overrides"
    RENAME yrn)
endif()

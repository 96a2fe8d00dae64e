# Where YRN is installed: the program and its QScintilla in a folder of their own (the key file
# goes beside the program), and what the desktop needs (menu entry, icons, AppStream data,
# documentation) in a shared data folder.
#
# A program folder under the user's home is a per-user install that needs no root: the desktop's
# files go into $XDG_DATA_HOME (or ~/.local/share). Any other folder is a system-wide install
# into /usr/share.
set(YRN_DESKTOP_DATA_DIR "" CACHE PATH
  "Shared data folder for the desktop files (empty: chosen by the program folder)")

file(TO_CMAKE_PATH "$ENV{HOME}" _home)
string(FIND "${YRN_INSTALL_DIR}/" "${_home}/" _in_home)
if(_home AND NOT _home STREQUAL "/" AND _in_home EQUAL 0)
  set(YRN_PER_USER ON)
  file(TO_CMAKE_PATH "$ENV{XDG_DATA_HOME}" _data)
  # The base directory rule: a relative value is ignored.
  if(NOT IS_ABSOLUTE "${_data}")
    set(_data "${_home}/.local/share")
  endif()
else()
  set(YRN_PER_USER OFF)
  set(_data "/usr/share")
endif()
if(YRN_DESKTOP_DATA_DIR)
  set(_data "${YRN_DESKTOP_DATA_DIR}")
endif()
message(STATUS "YRN goes into ${YRN_INSTALL_DIR}, its desktop files into ${_data}")

configure_file("${CMAKE_CURRENT_LIST_DIR}/yrn.desktop.in" "${CMAKE_BINARY_DIR}/yrn.desktop" @ONLY)
configure_file("${CMAKE_CURRENT_LIST_DIR}/yrn.metainfo.xml.in" "${CMAKE_BINARY_DIR}/yrn.metainfo.xml"
  @ONLY)

install(TARGETS yrn RUNTIME DESTINATION .)
install(FILES "${CMAKE_BINARY_DIR}/yrn.desktop" DESTINATION "${_data}/applications"
  RENAME "${YRN_DESKTOP_ID}.desktop")
install(FILES "${CMAKE_BINARY_DIR}/yrn.metainfo.xml" DESTINATION "${_data}/metainfo"
  RENAME "${YRN_DESKTOP_ID}.metainfo.xml")
install(FILES "${CMAKE_CURRENT_LIST_DIR}/yrn-32.png" DESTINATION "${_data}/icons/hicolor/32x32/apps"
  RENAME yrn.png)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/yrn.svg" DESTINATION "${_data}/icons/hicolor/scalable/apps")
install(FILES "${YRN_COPYRIGHT}" DESTINATION "${_data}/doc/yrn")

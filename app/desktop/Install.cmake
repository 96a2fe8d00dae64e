# SPDX-License-Identifier: GPL-3.0-or-later
# Where YRN is installed, all below CMAKE_INSTALL_PREFIX: the program and its QScintilla in a
# folder of their own (YRN_PROGRAM_DIR; the key file goes beside the program), the yrn command in
# CMAKE_INSTALL_BINDIR, and what the desktop needs (menu entry, icons, AppStream data, manual
# page, documentation) in CMAKE_INSTALL_DATAROOTDIR. An install with "--prefix DIR" or DESTDIR
# writes nothing outside DIR.
#
# A program folder under the user's home is a per-user install: the manual page tells to write
# the key file without root, and no lintian override goes with it.
file(TO_CMAKE_PATH "$ENV{HOME}" _home)
string(FIND "${YRN_INSTALL_DIR}/" "${_home}/" _in_home)
if(_home AND NOT _home STREQUAL "/" AND _in_home EQUAL 0)
  set(YRN_PER_USER ON)
else()
  set(YRN_PER_USER OFF)
endif()
message(STATUS "YRN goes into ${YRN_INSTALL_DIR}, its command into ${CMAKE_INSTALL_FULL_BINDIR}, "
  "its desktop files into ${CMAKE_INSTALL_FULL_DATAROOTDIR}")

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

# The AppStream release date: SOURCE_DATE_EPOCH's day when the packager sets it, else the day of
# the changelog's latest entry.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP YRN_RELEASE_DATE "%Y-%m-%d" UTC)
else()
  file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/changelog" _trailer REGEX "^ -- " ENCODING UTF-8)
  list(GET _trailer 0 _trailer)
  if(NOT _trailer MATCHES ">  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    message(FATAL_ERROR "app/desktop/changelog: no date in its latest entry's last line")
  endif()
  set(_day "${CMAKE_MATCH_1}")
  set(_year "${CMAKE_MATCH_3}")
  set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND _months "${CMAKE_MATCH_2}" _month)
  math(EXPR _month "${_month} + 1" OUTPUT_FORMAT DECIMAL)
  string(LENGTH "${_day}" _length)
  if(_length EQUAL 1)
    set(_day "0${_day}")
  endif()
  if(_month LESS 10)
    set(_month "0${_month}")
  endif()
  set(YRN_RELEASE_DATE "${_year}-${_month}-${_day}")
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

set(_data "${CMAKE_INSTALL_DATAROOTDIR}")
install(TARGETS yrn RUNTIME DESTINATION "${YRN_PROGRAM_DIR}")
install(FILES "${_desktop}/yrn" DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${CMAKE_BINARY_DIR}/yrn.desktop" DESTINATION "${_data}/applications"
  RENAME "${YRN_DESKTOP_ID}.desktop")
install(FILES "${CMAKE_BINARY_DIR}/yrn.metainfo.xml" DESTINATION "${_data}/metainfo"
  RENAME "${YRN_DESKTOP_ID}.metainfo.xml")
# The icon theme's renderings, app/desktop/yrn-SIZE.png each, drawn for its size by
# make-icons.py.
set(YRN_ICON_SIZES 16 24 32 48 64 128 256)
foreach(_size IN LISTS YRN_ICON_SIZES)
  install(FILES "${CMAKE_CURRENT_LIST_DIR}/yrn-${_size}.png"
    DESTINATION "${_data}/icons/hicolor/${_size}x${_size}/apps" RENAME yrn.png)
endforeach()
install(FILES "${CMAKE_CURRENT_LIST_DIR}/yrn.svg" DESTINATION "${_data}/icons/hicolor/scalable/apps")
install(FILES "${_desktop}/yrn.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${YRN_COPYRIGHT}" "${_desktop}/changelog.gz" DESTINATION "${_data}/doc/yrn")
if(NOT YRN_PER_USER)
  install(FILES "${CMAKE_CURRENT_LIST_DIR}/lintian-overrides" DESTINATION "${_data}/lintian/overrides"
    RENAME yrn)
endif()

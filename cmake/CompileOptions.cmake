# SPDX-License-Identifier: GPL-3.0-or-later

# ccache finds another build folder's compile only where the command lines match, and ours name
# both folders by their absolute paths. Unless ccache has a base folder already, our compiles get
# the folder that holds both trees: ccache then gives the compiler the paths below it relative to
# its working folder, which are the same in a second tree laid out like the first.
set(YRN_CCACHE_BASE "")
set(_launcher_name "")
if(CMAKE_CXX_COMPILER_LAUNCHER)
  list(GET CMAKE_CXX_COMPILER_LAUNCHER 0 _launcher)
  get_filename_component(_launcher_name "${_launcher}" NAME)
endif()
if(_launcher_name STREQUAL "ccache" AND NOT DEFINED ENV{CCACHE_BASEDIR})
  execute_process(COMMAND "${_launcher}" --get-config base_dir
    OUTPUT_VARIABLE _base OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _failed)
  if(NOT _failed AND _base STREQUAL "")
    set(_base "${PROJECT_SOURCE_DIR}")
    string(FIND "${PROJECT_BINARY_DIR}/" "${_base}/" _at)
    while(NOT _at EQUAL 0 AND NOT _base STREQUAL "/")
      cmake_path(GET _base PARENT_PATH _base)
      string(FIND "${PROJECT_BINARY_DIR}/" "${_base}/" _at)
    endwhile()
    # Not the root: the system's headers would become relative paths too.
    if(NOT _base STREQUAL "/")
      set(YRN_CCACHE_BASE "${_base}")
    endif()
  endif()
endif()

# Hardened as Debian builds its packages: checked buffer functions (where the build optimises, as
# they need), relocations resolved at start and then read-only. The QScintilla that the program
# ships is built with the same.
set(YRN_FORTIFY_OPTIONS -D_FORTIFY_SOURCE=2)
set(YRN_BIND_NOW_OPTIONS -Wl,-z,relro,-z,now)

# The same source builds the same program in any folder and with either generator: the folders'
# names leave the debug information (and with it the build id, which the stripped package keeps)
# and __FILE__. Paths in the trees become relative to them, and the compiler's working folder (the
# build folder under Ninja, the target's own under make) becomes ".".
function(yrn_prefix_maps target)
  get_target_property(_own "${target}" BINARY_DIR)
  set(_maps "${PROJECT_SOURCE_DIR}/=" "${PROJECT_BINARY_DIR}=." "${PROJECT_BINARY_DIR}/=")
  if(NOT _own STREQUAL PROJECT_BINARY_DIR)
    file(RELATIVE_PATH _below "${PROJECT_BINARY_DIR}" "${_own}")
    list(APPEND _maps "${_own}=." "${_own}/=${_below}/")
  endif()
  # A QScintilla shared with another build folder is the one this folder would have built.
  if(YRN_QSCINTILLA_DIR AND NOT YRN_QSCINTILLA_DIR STREQUAL "${PROJECT_BINARY_DIR}/qscintilla")
    list(APPEND _maps "${YRN_QSCINTILLA_DIR}/=qscintilla/")
  endif()
  if(YRN_CCACHE_BASE)
    # Under ccache the compiler sees the source folder's paths relative to its working folder.
    if(CMAKE_GENERATOR MATCHES "Ninja")
      set(_working "${PROJECT_BINARY_DIR}")
    else()
      set(_working "${_own}")
    endif()
    file(RELATIVE_PATH _relative "${_working}" "${PROJECT_SOURCE_DIR}")
    if(_relative)
      list(APPEND _maps "${_relative}/=")
    endif()
  endif()
  # Of two maps that fit a path the compiler takes the one given last: the longer goes last.
  set(_sorted "")
  foreach(_map IN LISTS _maps)
    string(REGEX REPLACE "=[^=]*$" "" _old "${_map}")
    string(LENGTH "${_old}" _length)
    string(LENGTH "000000${_length}" _padded)
    math(EXPR _cut "${_padded} - 6")
    string(SUBSTRING "000000${_length}" ${_cut} 6 _key)
    list(APPEND _sorted "${_key}|-ffile-prefix-map=${_map}")
  endforeach()
  list(SORT _sorted)
  list(TRANSFORM _sorted REPLACE "^[0-9]+\\|" "")
  target_compile_options(${target} PRIVATE ${_sorted})
endfunction()

# How each of the program's own targets is compiled and linked; yrn_target_options(TARGET) gives
# a target all of it, so nothing here reaches code that is not ours.
function(yrn_target_options target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
  # Checked buffers where no sanitizer watches memory instead.
  if(NOT YRN_SANITIZE)
    target_compile_options(${target} PRIVATE
      $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:${YRN_FORTIFY_OPTIONS}>)
  endif()
  target_link_options(${target} PRIVATE ${YRN_BIND_NOW_OPTIONS})
  yrn_prefix_maps(${target})
  if(YRN_CCACHE_BASE)
    set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER
      env "CCACHE_BASEDIR=${YRN_CCACHE_BASE}" ${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()
  if(YRN_SANITIZE)
    target_compile_options(${target} PRIVATE
      -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(YRN_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# Qt's string safety: text is never made from bytes, nor bytes from text, without naming the
# encoding, and a concatenation builds its result once.
function(yrn_string_safety target)
  target_compile_definitions(${target} PRIVATE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_CAST_FROM_BYTEARRAY QT_USE_QSTRINGBUILDER)
endfunction()

# SPDX-License-Identifier: GPL-3.0-or-later
# How each of the program's own targets is compiled and linked; yrn_target_options(TARGET) gives
# a target all of it, so nothing here reaches code that is not ours.
function(yrn_target_options target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
  # Hardened as Debian builds its packages: checked buffer functions where the build optimises
  # (they need it) and no sanitizer watches memory instead, relocations resolved at start and
  # then read-only.
  if(NOT YRN_SANITIZE)
    target_compile_options(${target} PRIVATE
      $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>)
  endif()
  target_link_options(${target} PRIVATE -Wl,-z,relro,-z,now)
  # The same source builds the same program in any folder: the folders' names leave the debug
  # information (and with it the build id, which the stripped package keeps) and __FILE__.
  target_compile_options(${target} PRIVATE
    "-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=" "-ffile-prefix-map=${PROJECT_BINARY_DIR}/=")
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

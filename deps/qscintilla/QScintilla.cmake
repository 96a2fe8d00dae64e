# SPDX-License-Identifier: GPL-3.0-or-later
# The editor component: YRN's own build of QScintilla (Debian's source package with our patches),
# built once into YRN_QSCINTILLA_DIR and copied beside the program, which finds it through its
# RPATH ($ORIGIN/lib) in the build folder, in the installed folder and in the Debian package.
set(YRN_QSCINTILLA_DIR "${CMAKE_BINARY_DIR}/qscintilla" CACHE PATH
  "Where the patched QScintilla is built (another build folder's may be shared)")

# Debian's source package, fetched by scripts/install-deps.sh: a build never needs the network.
set(YRN_QSCINTILLA_SOURCE "/var/cache/yrn/qscintilla2" CACHE PATH
  "QScintilla's source: Debian's qscintilla2 .dsc with its tar files, a folder holding them, or an unpacked tree")
set(YRN_QSCINTILLA_JOBS "" CACHE STRING
  "Compilers the QScintilla build runs at once (empty: the job limit of the outer make or ninja)")

set(_qsci_built "${YRN_QSCINTILLA_DIR}/lib/libqscintilla2_qt6.so.15")
set(YRN_QSCINTILLA_LIBRARY "${CMAKE_BINARY_DIR}/lib/libqscintilla2_qt6.so.15")
file(GLOB _qsci_patches CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/*.patch")
file(MAKE_DIRECTORY "${YRN_QSCINTILLA_DIR}/include")
# A newer source (install-deps.sh after Debian's update) builds the library again.
if(IS_DIRECTORY "${YRN_QSCINTILLA_SOURCE}")
  file(GLOB _qsci_source CONFIGURE_DEPENDS "${YRN_QSCINTILLA_SOURCE}/qscintilla2_*.dsc")
elseif(EXISTS "${YRN_QSCINTILLA_SOURCE}")
  set(_qsci_source "${YRN_QSCINTILLA_SOURCE}")
endif()
if(NOT EXISTS "${YRN_QSCINTILLA_SOURCE}" AND NOT EXISTS "${YRN_QSCINTILLA_DIR}/stamp")
  message(FATAL_ERROR "QScintilla's source is not at \"${YRN_QSCINTILLA_SOURCE}\" "
    "(YRN_QSCINTILLA_SOURCE). Fetch it with \"bash scripts/install-deps.sh run\" (as root or with "
    "sudo; it needs the network), or set -DYRN_QSCINTILLA_SOURCE= to Debian's qscintilla2 source: "
    "its .dsc beside its tar files, or a folder holding them, or an unpacked source tree.")
endif()

# The compiler launcher (ccache) reaches QScintilla's compilers too, and so do the hardening
# options of our own code (QScintilla is never built under the sanitizers).
list(JOIN CMAKE_CXX_COMPILER_LAUNCHER " " _qsci_launcher)
list(JOIN YRN_FORTIFY_OPTIONS " " _qsci_cxxflags)
list(JOIN YRN_BIND_NOW_OPTIONS " " _qsci_ldflags)
set(_qsci_env "YRN_CXX_LAUNCHER=${_qsci_launcher}" "YRN_QSCINTILLA_JOBS=${YRN_QSCINTILLA_JOBS}"
  "YRN_HARDENING_CXXFLAGS=${_qsci_cxxflags}" "YRN_HARDENING_LDFLAGS=${_qsci_ldflags}")
if(CMAKE_GENERATOR MATCHES "Makefiles")
  # $(MAKE) in the command marks it as a make of its own, so the job server stays open to it and
  # QScintilla's compilers count against the outer "make -j".
  list(APPEND _qsci_env "YRN_OUTER_MAKE=$(MAKE)")
endif()

add_custom_command(
  OUTPUT "${YRN_QSCINTILLA_LIBRARY}"
  COMMAND ${CMAKE_COMMAND} -E env ${_qsci_env}
    bash "${CMAKE_CURRENT_LIST_DIR}/build.sh" "${YRN_QSCINTILLA_DIR}" "${YRN_QSCINTILLA_SOURCE}"
  COMMAND ${CMAKE_COMMAND} -E copy "${_qsci_built}" "${YRN_QSCINTILLA_LIBRARY}"
  DEPENDS "${CMAKE_CURRENT_LIST_DIR}/build.sh" ${_qsci_patches} ${_qsci_source}
    "${PROJECT_SOURCE_DIR}/cmake/CompileOptions.cmake"
  COMMENT "Building the patched QScintilla"
  USES_TERMINAL
  VERBATIM)
add_custom_target(qscintilla_build DEPENDS "${YRN_QSCINTILLA_LIBRARY}")

add_library(QScintilla SHARED IMPORTED GLOBAL)
set_target_properties(QScintilla PROPERTIES
  IMPORTED_LOCATION "${YRN_QSCINTILLA_LIBRARY}"
  IMPORTED_SONAME "libqscintilla2_qt6.so.15"
  INTERFACE_INCLUDE_DIRECTORIES "${YRN_QSCINTILLA_DIR}/include"
  # Searched before the Qt folders, where a system copy of the headers may also lie.
  SYSTEM FALSE)
target_link_libraries(QScintilla INTERFACE Qt6::Widgets Qt6::PrintSupport)
add_dependencies(QScintilla qscintilla_build)

install(FILES "${YRN_QSCINTILLA_LIBRARY}" DESTINATION "${YRN_PROGRAM_DIR}/lib"
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# Stripped as the program is when installing with stripping (as the package is built).
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${YRN_PROGRAM_DIR}/lib/libqscintilla2_qt6.so.15\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")

# The package's copyright file: YRN's, then that of the QScintilla source package. The library's
# command has one owner, qscintilla_build: a second target naming its output would carry a copy of
# the rule, and "make -j" would run both at once on one folder. So this target runs after that one,
# on every build (two small files), and replaces the file only when its text changes.
set(YRN_COPYRIGHT "${CMAKE_BINARY_DIR}/copyright")
add_custom_target(yrn_copyright ALL
  COMMAND sh -c "cat \"$1\" \"$2\" >\"$3\"" sh "${PROJECT_SOURCE_DIR}/app/desktop/copyright"
    "${YRN_QSCINTILLA_DIR}/copyright" "${YRN_COPYRIGHT}.new"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different "${YRN_COPYRIGHT}.new" "${YRN_COPYRIGHT}"
  BYPRODUCTS "${YRN_COPYRIGHT}" "${YRN_COPYRIGHT}.new"
  COMMENT "The package's copyright file"
  VERBATIM)
add_dependencies(yrn_copyright qscintilla_build)

# Ninja has no job server to hand to QScintilla's make, which runs as many compilers as ninja's
# own -j: under Ninja every other compiling target waits for it, so that the two never add up.
# (Under make the job server already shares one limit, and the targets may overlap.)
function(yrn_wait_for_qscintilla)
  if(NOT CMAKE_GENERATOR MATCHES "Ninja")
    return()
  endif()
  set(_folders "${PROJECT_SOURCE_DIR}")
  while(_folders)
    list(POP_FRONT _folders _folder)
    get_property(_targets DIRECTORY "${_folder}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(_target IN LISTS _targets)
      get_target_property(_type ${_target} TYPE)
      if(_type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        add_dependencies(${_target} qscintilla_build)
      endif()
    endforeach()
    get_property(_below DIRECTORY "${_folder}" PROPERTY SUBDIRECTORIES)
    list(APPEND _folders ${_below})
  endwhile()
endfunction()

# Installing and packaging: the programs in bin/, MUZAK.COM in share/muzak/,
# a manual page for each program, bash completion for the tools, and the
# licence and changelog in share/doc/muzak/; `cpack` (run by scripts/package)
# makes a Debian package of the same tree.
include(GNUInstallDirs)
# Installing (and so packaging) takes the programs as built: scripts/package
# builds only what the package holds first, never the tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The programs are installed stripped, as a Debian package has them, unless
# this is off (`cmake --install --strip` strips either way).
option(MUZAK_INSTALL_STRIP "Strip the programs when installing" ON)
install(CODE "if(NOT DEFINED CMAKE_INSTALL_DO_STRIP)
  set(CMAKE_INSTALL_DO_STRIP ${MUZAK_INSTALL_STRIP})
endif()")

# `programs` builds what a user runs, without the tests and benchmarks.
add_custom_target(programs)

# Manual pages carry the version; Debian keeps them compressed.
find_program(GZIP gzip REQUIRED)
set(man_pages)
foreach(program ${MUZAK_PROGRAMS})
  if(NOT TARGET ${program})
    continue()
  endif()
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Stripping as dh_strip does: also the compiler's notes, which a program
  # does not need at run time.
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                  RESULT_VARIABLE stripped)
  if(NOT stripped EQUAL 0)
    message(FATAL_ERROR \"cannot strip ${program}\")
  endif()
endif()")
  add_dependencies(programs ${program})
  set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
  if(DEFINED MUZAK_PAGE_FILLER_${program})
    # A page with a list that the program's own code defines: the filler
    # writes it in.
    set(filler ${MUZAK_PAGE_FILLER_${program}})
    configure_file(${CMAKE_SOURCE_DIR}/man/${program}.1.in ${page}.in @ONLY)
    add_custom_command(OUTPUT ${page}
      COMMAND ${filler} ${page}.in ${page}
      DEPENDS ${filler} ${page}.in
      COMMENT "Filling in ${program}.1")
  else()
    configure_file(${CMAKE_SOURCE_DIR}/man/${program}.1.in ${page} @ONLY)
  endif()
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${GZIP} -9nf -k ${page}
    DEPENDS ${page}
    COMMENT "Compressing ${program}.1")
  list(APPEND man_pages ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # Every tool but the launcher completes its options.
  if(NOT program STREQUAL "muzak")
    install(FILES ${CMAKE_SOURCE_DIR}/completion/muzak-tools.bash
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program})
  endif()
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_pages})
add_dependencies(programs man_pages)

if(TARGET muzak_com)
  install(FILES ${MUZAK_COM} DESTINATION ${CMAKE_INSTALL_DATADIR}/muzak)
  add_dependencies(programs muzak_com)
endif()

# The package's own documents: the licence in Debian's machine-readable
# form and the package's changelog, whose newest entry must be this version.
set(MUZAK_DEBIAN_REVISION 1)
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^muzak \\(${PROJECT_VERSION}-${MUZAK_DEBIAN_REVISION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with \"${changelog_head}\", not with version "
                      "${PROJECT_VERSION}-${MUZAK_DEBIAN_REVISION}")
endif()
set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.Debian)
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog ${changelog} COPYONLY)
add_custom_command(OUTPUT ${changelog}.gz
  COMMAND ${GZIP} -9nf -k ${changelog}
  DEPENDS ${changelog}
  COMMENT "Compressing changelog.Debian")
add_custom_target(package_documents ALL DEPENDS ${changelog}.gz)
add_dependencies(programs package_documents)
# The licence goes wherever the programs go; the Debian changelog and the
# lintian override mean something only in the package, so they are a part
# of their own that `cmake --install` leaves out and cpack takes.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME muzak COMPONENT debian EXCLUDE_FROM_ALL)

# Whoever builds the package may name themselves; by default it names the
# project, as its commits do.
set(MUZAK_PACKAGE_MAINTAINER "muzak developers <maintainers@users.noreply.c-seed-87a08987.example>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME muzak)
set(CPACK_PACKAGE_CONTACT "${MUZAK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "run a program while a Scream Tracker 3 module plays")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "muzak loads an S3M module into an emulated Gravis Ultrasound card, plays it\n"
    "from the emulated timer interrupt and runs another program while the music\n"
    "plays. muzak-play plays a module on the sound device, muzak-render renders one\n"
    "to a sound file, both exactly as the launcher plays it. MUZAK.COM, the same\n"
    "launcher for real-mode DOS, is in /usr/share/muzak.")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${MUZAK_DEBIAN_REVISION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends from the programs' libraries, by dpkg-shlibdeps
# and the libraries that muzak-render opens at their first use, which the programs
# do not name.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsndfile1, libogg0")
set(CPACK_STRIP_FILES ON)
# One package of everything installed and the Debian part.
set(CPACK_COMPONENTS_ALL Unspecified debian)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
include(CPack)

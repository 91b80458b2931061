# Installing and packaging: the programs in bin/, MUZAK.COM in share/muzak/,
# a manual page for each program and bash completion for the tools; `cpack`
# makes a Debian package of the same tree.
include(GNUInstallDirs)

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
  add_dependencies(programs ${program})
  set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
  configure_file(${CMAKE_SOURCE_DIR}/man/${program}.1.in ${page} @ONLY)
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

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME muzak)
set(CPACK_PACKAGE_CONTACT "muzak developers <muzak@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "run a program while a Scream Tracker 3 module plays")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "muzak loads an S3M module into an emulated Gravis Ultrasound card, plays it\n"
    "from the emulated timer interrupt and runs another program while the music\n"
    "plays. muzak-play plays a module on the sound device, muzak-render renders one\n"
    "to a sound file, both exactly as the launcher plays it. MUZAK.COM, the same\n"
    "launcher for real-mode DOS, is in /usr/share/muzak.")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # Depends from the programs' libraries, by dpkg-shlibdeps
# and the two that muzak-render opens at their first use, which the programs
# do not name.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsndfile1, libsamplerate0")
set(CPACK_STRIP_FILES ON)
include(CPack)


# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/emu/gf1_card.cpp" "CMakeFiles/muzak_host.dir/emu/gf1_card.cpp.o" "gcc" "CMakeFiles/muzak_host.dir/emu/gf1_card.cpp.o.d"
  "/work/main/emu/pic.cpp" "CMakeFiles/muzak_host.dir/emu/pic.cpp.o" "gcc" "CMakeFiles/muzak_host.dir/emu/pic.cpp.o.d"
  "/work/main/emu/pit.cpp" "CMakeFiles/muzak_host.dir/emu/pit.cpp.o" "gcc" "CMakeFiles/muzak_host.dir/emu/pit.cpp.o.d"
  "/work/main/platform/host/child.cpp" "CMakeFiles/muzak_host.dir/platform/host/child.cpp.o" "gcc" "CMakeFiles/muzak_host.dir/platform/host/child.cpp.o.d"
  "/work/main/platform/host/host_clock.cpp" "CMakeFiles/muzak_host.dir/platform/host/host_clock.cpp.o" "gcc" "CMakeFiles/muzak_host.dir/platform/host/host_clock.cpp.o.d"
  "/work/main/platform/host/machine.cpp" "CMakeFiles/muzak_host.dir/platform/host/machine.cpp.o" "gcc" "CMakeFiles/muzak_host.dir/platform/host/machine.cpp.o.d"
  "/work/main/platform/host/platform_host.cpp" "CMakeFiles/muzak_host.dir/platform/host/platform_host.cpp.o" "gcc" "CMakeFiles/muzak_host.dir/platform/host/platform_host.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/main/build/CMakeFiles/muzak_system.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")

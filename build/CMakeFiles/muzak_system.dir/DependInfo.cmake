
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/gf1/gf1.cpp" "CMakeFiles/muzak_system.dir/gf1/gf1.cpp.o" "gcc" "CMakeFiles/muzak_system.dir/gf1/gf1.cpp.o.d"
  "/work/main/launcher/launcher.cpp" "CMakeFiles/muzak_system.dir/launcher/launcher.cpp.o" "gcc" "CMakeFiles/muzak_system.dir/launcher/launcher.cpp.o.d"
  "/work/main/loader/loader.cpp" "CMakeFiles/muzak_system.dir/loader/loader.cpp.o" "gcc" "CMakeFiles/muzak_system.dir/loader/loader.cpp.o.d"
  "/work/main/player/player_control.cpp" "CMakeFiles/muzak_system.dir/player/player_control.cpp.o" "gcc" "CMakeFiles/muzak_system.dir/player/player_control.cpp.o.d"
  "/work/main/player/player_data.cpp" "CMakeFiles/muzak_system.dir/player/player_data.cpp.o" "gcc" "CMakeFiles/muzak_system.dir/player/player_data.cpp.o.d"
  "/work/main/sequencer/tick_clock.cpp" "CMakeFiles/muzak_system.dir/sequencer/tick_clock.cpp.o" "gcc" "CMakeFiles/muzak_system.dir/sequencer/tick_clock.cpp.o.d"
  "/work/main/sequencer/tick_handler.cpp" "CMakeFiles/muzak_system.dir/sequencer/tick_handler.cpp.o" "gcc" "CMakeFiles/muzak_system.dir/sequencer/tick_handler.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/main/build/CMakeFiles/muzak_host.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")

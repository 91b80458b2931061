
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  "CXX"
  )
# The set of files for implicit dependencies of each language:
set(CMAKE_DEPENDS_CHECK_CXX
  "/work/main/gf1/gf1.cpp" "/work/main/build/dos/gf1_gf1.cpp.o"
  "/work/main/launcher/launcher.cpp" "/work/main/build/dos/launcher_launcher.cpp.o"
  "/work/main/loader/loader.cpp" "/work/main/build/dos/loader_loader.cpp.o"
  "/work/main/player/player_control.cpp" "/work/main/build/dos/player_player_control.cpp.o"
  "/work/main/player/player_data.cpp" "/work/main/build/dos/player_player_data.cpp.o"
  "/work/main/sequencer/tick_clock.cpp" "/work/main/build/dos/sequencer_tick_clock.cpp.o"
  "/work/main/sequencer/tick_handler.cpp" "/work/main/build/dos/sequencer_tick_handler.cpp.o"
  )
set(CMAKE_CXX_COMPILER_ID "GNU")

# The include file search paths:
set(CMAKE_CXX_TARGET_INCLUDE_PATH
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")


# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/tests/support/placeholder.cpp" "tests/CMakeFiles/muzak_test_support.dir/support/placeholder.cpp.o" "gcc" "tests/CMakeFiles/muzak_test_support.dir/support/placeholder.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/main/build/CMakeFiles/muzak_host.dir/DependInfo.cmake"
  "/work/main/build/CMakeFiles/muzak_system.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")

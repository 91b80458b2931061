# Host programs built on the emulated PC: the launcher's sound output and
# muzak-render.
find_package(CLI11 REQUIRED)
find_package(nlohmann_json REQUIRED)

# The launcher says where a module file is cut short (MUZAK_VERBOSE), as
# the tools' analysis does.
target_link_libraries(muzak PRIVATE muzak_audio muzak_analysis)

# The tools' analysis of a module: the song scan, which muzak-play uses too,
# --info's report and the stems' plan, which the tests, the analysis fuzzer
# and the page use as well (its files: cmake/tool_sources.cmake).
add_library(muzak_analysis STATIC ${ANALYSIS_SOURCES})
target_include_directories(muzak_analysis PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(muzak_analysis PRIVATE -Wall -Wextra)
target_link_libraries(muzak_analysis PUBLIC muzak_host muzak_tool_text PRIVATE nlohmann_json::nlohmann_json)

add_executable(muzak-render tools/muzak_render.cpp ${RENDER_SOURCES})
target_compile_options(muzak-render PRIVATE -Wall -Wextra)
target_link_libraries(muzak-render PRIVATE muzak_analysis muzak_host muzak_sound_files muzak_version muzak_tool_common)

# muzak-render's manual page lists the report's kinds of finding from the
# report's table (cmake/install.cmake runs this on the configured page).
add_executable(muzak-finding-kinds tools/finding_kinds_page.cpp)
target_link_libraries(muzak-finding-kinds PRIVATE muzak_analysis)
set_target_properties(muzak-finding-kinds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/man)
set(MUZAK_PAGE_FILLER_muzak-render muzak-finding-kinds)

# One run of the analysis fuzzer: the fuzzer runs it, the tests replay its
# seeds and findings through it.
add_library(muzak_analysis_run STATIC ${CMAKE_SOURCE_DIR}/fuzz/analysis_run.cpp)
target_compile_options(muzak_analysis_run PRIVATE -Wall -Wextra)
target_link_libraries(muzak_analysis_run PUBLIC muzak_analysis muzak_module_run PRIVATE nlohmann_json::nlohmann_json)
if(MUZAK_FUZZ)
  # The analysis fuzzer's coverage is the analysis's own branches, not the
  # library templates it instantiates.
  foreach(target muzak_analysis muzak_analysis_run)
    target_compile_options(${target} PRIVATE -fsanitize-coverage-ignorelist=${CMAKE_SOURCE_DIR}/fuzz/coverage_ignore.txt)
  endforeach()
endif()

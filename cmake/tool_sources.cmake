# Which files of tools/ make the libraries every front end shares: the host
# build's (cmake/tools.cmake, tools/common/, tools/play/) and the page's
# (web/CMakeLists.txt) take their lists from here, so a file added to one
# of these folders is built into both.

# The tools' analysis of a module (muzak_analysis): every file of
# tools/render/ but those of muzak-render's own output, named here; a file
# added there is analysis unless it is one of them.
set(RENDER_OUTPUT_NAMES output_check progress sound_output stem_processes)
file(GLOB ANALYSIS_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/render/*.cpp)
set(RENDER_SOURCES)
foreach(name ${RENDER_OUTPUT_NAMES})
  list(REMOVE_ITEM ANALYSIS_SOURCES ${CMAKE_SOURCE_DIR}/tools/render/${name}.cpp)
  list(APPEND RENDER_SOURCES ${CMAKE_SOURCE_DIR}/tools/render/${name}.cpp)
endforeach()

# The tools' words with no file, terminal or process in them
# (muzak_tool_text).
set(TOOL_TEXT_SOURCES ${CMAKE_SOURCE_DIR}/tools/common/channel_list.cpp ${CMAKE_SOURCE_DIR}/tools/common/stem_name.cpp)

# What every front end of the player shares (muzak_play_text): the whole of
# tools/play/ but its terminal/ folder.
file(GLOB PLAY_TEXT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/play/*.cpp)

# The module builder (muzak_module_builder): S3M files written from code.
set(MODULE_BUILDER_SOURCES ${CMAKE_SOURCE_DIR}/tools/s3m/module_builder.cpp ${CMAKE_SOURCE_DIR}/tools/s3m/demo_module.cpp)

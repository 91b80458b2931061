# Host programs built on the emulated PC: the launcher's sound output and
# muzak-render.
find_package(CLI11 REQUIRED)
find_package(nlohmann_json REQUIRED)

target_link_libraries(muzak PRIVATE muzak_audio)

file(GLOB RENDER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/render/*.cpp)
add_executable(muzak-render tools/muzak_render.cpp ${RENDER_SOURCES})
target_compile_options(muzak-render PRIVATE -Wall -Wextra)
target_link_libraries(muzak-render PRIVATE muzak_host muzak_sound_files muzak_version muzak_tool_common
                      nlohmann_json::nlohmann_json)

# Host sound output: the audio device through SDL2, sound files through
# libsndfile. Library muzak_audio.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)

file(GLOB AUDIO_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/audio/*.cpp)
add_library(muzak_audio STATIC ${AUDIO_SOURCES})
target_include_directories(muzak_audio PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(muzak_audio PRIVATE -Wall -Wextra)
target_link_libraries(muzak_audio PUBLIC muzak_host PkgConfig::SDL2 PkgConfig::SNDFILE ${CMAKE_DL_LIBS})

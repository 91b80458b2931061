# Host sound: sound files through libsndfile and rate conversion through
# libsamplerate (library muzak_sound_files, all that muzak-render needs), and
# the audio device through SDL2 (library muzak_audio).
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(SAMPLERATE REQUIRED IMPORTED_TARGET samplerate)

# The two libraries are opened at their first call (audio/sound_libraries.cpp):
# only their headers are taken here. Whatever reads sound files with
# libsndfile itself links PkgConfig::SNDFILE.
add_library(muzak_sound_files STATIC audio/sound_file.cpp audio/output_file.cpp audio/ogg_serial.cpp
            audio/resampler.cpp audio/stop_request.cpp audio/sound_libraries.cpp)
target_include_directories(muzak_sound_files PUBLIC ${CMAKE_SOURCE_DIR} ${SNDFILE_INCLUDE_DIRS}
                           PRIVATE ${SAMPLERATE_INCLUDE_DIRS})
target_compile_options(muzak_sound_files PRIVATE -Wall -Wextra)
target_link_libraries(muzak_sound_files PUBLIC ${CMAKE_DL_LIBS})

add_library(muzak_audio STATIC audio/machine_sound.cpp audio/card_device.cpp audio/quiet_stderr.cpp)
target_include_directories(muzak_audio PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(muzak_audio PRIVATE -Wall -Wextra)
target_link_libraries(muzak_audio PUBLIC muzak_host PkgConfig::SDL2 ${CMAKE_DL_LIBS})

# Host sound: sound files through libsndfile and the project's rate converter
# (library muzak_sound_files, all that muzak-render needs), and the audio
# device through SDL2 (library muzak_audio).
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)

# libsndfile is opened at its first call (audio/sound_libraries.cpp): only its
# headers are taken here. Whatever reads sound files with
# libsndfile itself links PkgConfig::SNDFILE.
# The rate converter: plain C++ with nothing of the host's, for every front
# end (muzak-render, the sound device of muzak-play and the launcher, the
# page). Its loops vectorised, with no multiply and add fused into one
# rounding where the processor has FMA and not where it lacks it: the same
# bytes on every machine.
add_library(muzak_resampler STATIC audio/resampler.cpp)
target_include_directories(muzak_resampler PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(muzak_resampler PRIVATE -Wall -Wextra -Wno-psabi -O3 -ffp-contract=off)

# A WAV file's bytes, header and points, with no file in it: the writer's,
# and the page's in-memory file (web/face/wav_image.cpp).
add_library(muzak_wav STATIC audio/wav_bytes.cpp)
target_include_directories(muzak_wav PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(muzak_wav PRIVATE -Wall -Wextra)

add_library(muzak_sound_files STATIC audio/sound_file.cpp audio/output_file.cpp audio/ogg_serial.cpp
            audio/stop_request.cpp audio/sound_libraries.cpp)
target_include_directories(muzak_sound_files PUBLIC ${CMAKE_SOURCE_DIR} ${SNDFILE_INCLUDE_DIRS})
target_compile_options(muzak_sound_files PRIVATE -Wall -Wextra)
target_link_libraries(muzak_sound_files PUBLIC muzak_resampler muzak_wav ${CMAKE_DL_LIBS})

add_library(muzak_audio STATIC audio/machine_sound.cpp audio/card_device.cpp audio/device_rate.cpp audio/quiet_stderr.cpp)
target_include_directories(muzak_audio PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_options(muzak_audio PRIVATE -Wall -Wextra)
target_link_libraries(muzak_audio PUBLIC muzak_host muzak_resampler PkgConfig::SDL2 ${CMAKE_DL_LIBS})

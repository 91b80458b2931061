# The DOS build: every system source compiled for real mode on a 386 with
# the host's g++, freestanding. Part of the normal build, so the system stays
# free of anything DOS does not have.
set(DOS_CXX_FLAGS -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -fno-pic
    -fno-asynchronous-unwind-tables -fno-threadsafe-statics -nostdlib -std=c++20
    -Wall -Wextra -I${CMAKE_SOURCE_DIR})
set(DOS_OBJECTS)
foreach(source ${SYSTEM_SOURCES})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${source})
  string(REPLACE "/" "_" obj ${rel})
  set(out ${CMAKE_BINARY_DIR}/dos/${obj}.o)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/dos
    COMMAND ${CMAKE_CXX_COMPILER} ${DOS_CXX_FLAGS} -c ${source} -o ${out}
    DEPENDS ${source}
    IMPLICIT_DEPENDS CXX ${source}
    COMMENT "DOS: ${rel}")
  list(APPEND DOS_OBJECTS ${out})
endforeach()
add_custom_target(dos_objects ALL DEPENDS ${DOS_OBJECTS})

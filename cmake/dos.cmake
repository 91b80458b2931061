# The DOS build: every system source compiled for real mode on a 386 with
# the host's g++, freestanding, and linked with platform/dos into MUZAK.COM.
# Part of the normal build, so the system stays free of anything DOS does
# not have: a missing symbol or an image that reaches the pattern buffer
# fails the link.
# g++ even where the host build uses another compiler: the flags below are
# its own.
# Where no g++ can build real-mode code, the rest builds without MUZAK.COM
# and its tests.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(DOS_CXX ${CMAKE_CXX_COMPILER})
else()
  find_program(DOS_CXX g++)
endif()
if(DOS_CXX)
  execute_process(COMMAND ${DOS_CXX} -m16 -march=i386 -ffreestanding -x c++ -c - -o /dev/null
                  INPUT_FILE /dev/null RESULT_VARIABLE dos_cxx_result OUTPUT_QUIET ERROR_QUIET)
endif()
if(NOT DOS_CXX OR NOT dos_cxx_result EQUAL 0)
  message(STATUS "DOS build skipped: no g++ that compiles with -m16 (MUZAK.COM and its tests "
                 "are left out)")
  return()
endif()
# Arguments travel in registers. Without the x87 a floating-point operation
# becomes a call of a runtime routine that the build does not have: it fails
# the link. No padding before functions, loops and jump targets: a 386SX
# fetches through a 16-bit bus without a cache, so it gains nothing by it,
# and the bytes are scarce below PlayerData.
set(DOS_CXX_FLAGS -m16 -march=i386 -O2 -falign-functions=1 -falign-jumps=1 -falign-loops=1
    -falign-labels=1 -ffreestanding -fno-exceptions -fno-rtti -fno-pic
    -fno-asynchronous-unwind-tables -fno-threadsafe-statics -mpreferred-stack-boundary=2
    -mregparm=3 -fomit-frame-pointer -mno-80387 -nostdlib -std=c++20 -Wall -Wextra -DMUZAK_DOS
    -I${CMAKE_SOURCE_DIR})
set(DOS_LINK_FLAGS -m16 -nostdlib -static -Wl,--no-undefined
    -T ${CMAKE_SOURCE_DIR}/platform/dos/com.ld)

# dos_compile(<out-var> <sources...>): one object in build/dos per source.
function(dos_compile out_var)
  set(objects)
  foreach(source ${ARGN})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${source})
    string(REPLACE "/" "_" obj ${rel})
    set(out ${CMAKE_BINARY_DIR}/dos/${obj}.o)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/dos
      COMMAND ${DOS_CXX} ${DOS_CXX_FLAGS} -MD -MF ${out}.d -c ${source} -o ${out}
      DEPENDS ${source}
      DEPFILE ${out}.d
      COMMENT "DOS: ${rel}")
    list(APPEND objects ${out})
  endforeach()
  set(${out_var} ${objects} PARENT_SCOPE)
endfunction()

# dos_link(<output> <objects...>): a .COM image and its map.
function(dos_link output)
  get_filename_component(name ${output} NAME)
  get_filename_component(dir ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${DOS_CXX} ${DOS_LINK_FLAGS}
            -Wl,-Map=${CMAKE_BINARY_DIR}/dos/${name}.map ${ARGN} -o ${output}
    DEPENDS ${ARGN} ${CMAKE_SOURCE_DIR}/platform/dos/com.ld
    COMMENT "DOS: linking ${name}")
endfunction()

set(DOS_RUNTIME_SOURCES
    ${CMAKE_SOURCE_DIR}/platform/dos/start.cpp
    ${CMAKE_SOURCE_DIR}/platform/dos/dos_call.cpp
    ${CMAKE_SOURCE_DIR}/platform/dos/memory.cpp)
set(DOS_PLATFORM_SOURCES
    ${CMAKE_SOURCE_DIR}/platform/dos/cpu_guard.cpp
    ${CMAKE_SOURCE_DIR}/platform/dos/platform_dos.cpp
    ${CMAKE_SOURCE_DIR}/platform/dos/tick_entry.cpp
    ${CMAKE_SOURCE_DIR}/platform/dos/voice_pass.cpp
    ${CMAKE_SOURCE_DIR}/platform/dos/row_pass.cpp
    ${CMAKE_SOURCE_DIR}/platform/dos/command_pass.cpp
    ${CMAKE_SOURCE_DIR}/platform/dos/upload_run.cpp
    ${CMAKE_SOURCE_DIR}/platform/dos/launcher_entry.cpp)

dos_compile(DOS_SYSTEM_OBJECTS ${SYSTEM_SOURCES})
dos_compile(DOS_RUNTIME_OBJECTS ${DOS_RUNTIME_SOURCES})
dos_compile(DOS_PLATFORM_OBJECTS ${DOS_PLATFORM_SOURCES})
dos_compile(DOS_CHILD_OBJECTS ${CMAKE_SOURCE_DIR}/tests/dos/record_child.cpp)

set(MUZAK_COM ${CMAKE_BINARY_DIR}/bin/MUZAK.COM)
set(DOS_CHILD_COM ${CMAKE_BINARY_DIR}/tests/RECCHILD.COM)
dos_link(${MUZAK_COM} ${DOS_RUNTIME_OBJECTS} ${DOS_PLATFORM_OBJECTS} ${DOS_SYSTEM_OBJECTS})
dos_link(${DOS_CHILD_COM} ${DOS_RUNTIME_OBJECTS} ${DOS_CHILD_OBJECTS})

# One target owns every DOS rule: rules shared between targets would run
# twice in a parallel build.
add_custom_target(dos_objects ALL DEPENDS ${MUZAK_COM} ${DOS_CHILD_COM})
add_custom_target(muzak_com)
add_dependencies(muzak_com dos_objects)
add_custom_target(dos_child)
add_dependencies(dos_child dos_objects)

file(REMOVE_RECURSE
  "CMakeFiles/muzak_host.dir/emu/gf1_card.cpp.o"
  "CMakeFiles/muzak_host.dir/emu/gf1_card.cpp.o.d"
  "CMakeFiles/muzak_host.dir/emu/pic.cpp.o"
  "CMakeFiles/muzak_host.dir/emu/pic.cpp.o.d"
  "CMakeFiles/muzak_host.dir/emu/pit.cpp.o"
  "CMakeFiles/muzak_host.dir/emu/pit.cpp.o.d"
  "CMakeFiles/muzak_host.dir/platform/host/child.cpp.o"
  "CMakeFiles/muzak_host.dir/platform/host/child.cpp.o.d"
  "CMakeFiles/muzak_host.dir/platform/host/host_clock.cpp.o"
  "CMakeFiles/muzak_host.dir/platform/host/host_clock.cpp.o.d"
  "CMakeFiles/muzak_host.dir/platform/host/machine.cpp.o"
  "CMakeFiles/muzak_host.dir/platform/host/machine.cpp.o.d"
  "CMakeFiles/muzak_host.dir/platform/host/platform_host.cpp.o"
  "CMakeFiles/muzak_host.dir/platform/host/platform_host.cpp.o.d"
  "libmuzak_host.a"
  "libmuzak_host.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/muzak_host.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()

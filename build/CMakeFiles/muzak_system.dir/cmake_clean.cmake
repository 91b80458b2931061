file(REMOVE_RECURSE
  "CMakeFiles/muzak_system.dir/gf1/gf1.cpp.o"
  "CMakeFiles/muzak_system.dir/gf1/gf1.cpp.o.d"
  "CMakeFiles/muzak_system.dir/launcher/launcher.cpp.o"
  "CMakeFiles/muzak_system.dir/launcher/launcher.cpp.o.d"
  "CMakeFiles/muzak_system.dir/loader/loader.cpp.o"
  "CMakeFiles/muzak_system.dir/loader/loader.cpp.o.d"
  "CMakeFiles/muzak_system.dir/player/player_control.cpp.o"
  "CMakeFiles/muzak_system.dir/player/player_control.cpp.o.d"
  "CMakeFiles/muzak_system.dir/player/player_data.cpp.o"
  "CMakeFiles/muzak_system.dir/player/player_data.cpp.o.d"
  "CMakeFiles/muzak_system.dir/sequencer/tick_clock.cpp.o"
  "CMakeFiles/muzak_system.dir/sequencer/tick_clock.cpp.o.d"
  "CMakeFiles/muzak_system.dir/sequencer/tick_handler.cpp.o"
  "CMakeFiles/muzak_system.dir/sequencer/tick_handler.cpp.o.d"
  "libmuzak_system.a"
  "libmuzak_system.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/muzak_system.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()

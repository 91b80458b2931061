file(REMOVE_RECURSE
  "CMakeFiles/dos_objects"
  "dos/gf1_gf1.cpp.o"
  "dos/launcher_launcher.cpp.o"
  "dos/loader_loader.cpp.o"
  "dos/player_player_control.cpp.o"
  "dos/player_player_data.cpp.o"
  "dos/sequencer_tick_clock.cpp.o"
  "dos/sequencer_tick_handler.cpp.o"
)

# Per-language clean rules from dependency scanning.
foreach(lang )
  include(CMakeFiles/dos_objects.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()

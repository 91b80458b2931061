file(REMOVE_RECURSE
  "CMakeFiles/muzak.dir/tools/muzak_main.cpp.o"
  "CMakeFiles/muzak.dir/tools/muzak_main.cpp.o.d"
  "bin/muzak"
  "bin/muzak.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/muzak.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()

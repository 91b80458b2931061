file(REMOVE_RECURSE
  "CMakeFiles/record_child.dir/children/record_child.cpp.o"
  "CMakeFiles/record_child.dir/children/record_child.cpp.o.d"
  "record_child"
  "record_child.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/record_child.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()

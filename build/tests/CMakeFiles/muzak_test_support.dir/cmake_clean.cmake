file(REMOVE_RECURSE
  "CMakeFiles/muzak_test_support.dir/support/placeholder.cpp.o"
  "CMakeFiles/muzak_test_support.dir/support/placeholder.cpp.o.d"
  "libmuzak_test_support.a"
  "libmuzak_test_support.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/muzak_test_support.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()

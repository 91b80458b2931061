tests/CMakeFiles/muzak_test_support.dir/support/placeholder.cpp.o: \
 /work/main/tests/support/placeholder.cpp /usr/include/stdc-predef.h

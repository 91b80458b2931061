# Empty compiler generated dependencies file for muzak_test_support.
# This may be replaced when dependencies are built.

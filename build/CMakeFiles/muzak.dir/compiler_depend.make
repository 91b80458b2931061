# Empty compiler generated dependencies file for muzak.
# This may be replaced when dependencies are built.

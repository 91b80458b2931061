# Empty dependencies file for muzak_system.
# This may be replaced when dependencies are built.

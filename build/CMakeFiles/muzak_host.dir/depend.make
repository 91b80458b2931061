# Empty dependencies file for muzak_host.
# This may be replaced when dependencies are built.

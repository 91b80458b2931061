# Empty dependencies file for record_child.
# This may be replaced when dependencies are built.

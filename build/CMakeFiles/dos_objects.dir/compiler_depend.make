# Empty custom commands generated dependencies file for dos_objects.
# This may be replaced when dependencies are built.

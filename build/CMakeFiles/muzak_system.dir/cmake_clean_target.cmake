file(REMOVE_RECURSE
  "libmuzak_system.a"
)

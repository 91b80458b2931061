file(REMOVE_RECURSE
  "libmuzak_host.a"
)

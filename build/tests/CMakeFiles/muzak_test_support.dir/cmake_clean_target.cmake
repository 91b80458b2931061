file(REMOVE_RECURSE
  "libmuzak_test_support.a"
)

#!/usr/bin/env bash
# MUZAK.COM on its slowest machine: the real program on a model of a
# 386SX-16 (bench/dos/dos-bench), for 60 s of music of each of the tests'
# real modules. Prints a table and the goals it meets.
#
#   bench/dos/run.sh BUILD_DIR [dos-bench options, e.g. --profile 20]
set -euo pipefail
build=${1:?usage: bench/dos/run.sh BUILD_DIR [dos-bench options]}
shift
cmake --build "$build" -j8 --target dos-bench muzak_com >/dev/null
status=0
"$build/bench/dos-bench" "$@" || status=$?
# 2: the figures miss a goal; anything else is a failure of the benchmark.
[ "$status" -le 2 ] || exit "$status"

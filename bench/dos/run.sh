#!/usr/bin/env bash
# MUZAK.COM on its slowest machine, two ways:
#  1. the real program on a model of a 386SX-16 (dos-bench): 60 s of music of
#     each of the tests' real modules and of the crafted densest ones,
#     per-interrupt costs, CPU share, timer interrupts lost, the upload's
#     cost per byte;
#  2. under DOSBox at 3000 cycles per millisecond (dosbox_lateness.sh): how
#     late the music is after 30 s, for the real modules and the crafted ones
#     full on every row.
#
#   bench/dos/run.sh BUILD_DIR [--no-dosbox] [dos-bench options, e.g. --profile 20]
#
# Exit status 0: every goal met; 2: some goal missed; anything else: the
# benchmark itself failed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: bench/dos/run.sh BUILD_DIR [--no-dosbox] [dos-bench options]}
shift
dosbox=1
if [ "${1:-}" = --no-dosbox ]; then
    dosbox=0
    shift
fi
cmake --build "$build" -j8 --target dos-bench muzak_com >/dev/null
status=0
"$build/bench/dos-bench" "$@" || status=$?
[ "$status" -le 2 ] || exit "$status"
if [ "$dosbox" = 1 ]; then
    echo
    late=0
    "$here/dosbox_lateness.sh" "$build" || late=$?
    [ "$late" -le 2 ] || exit "$late"
    [ "$late" -eq 0 ] || status=2
fi
exit "$status"

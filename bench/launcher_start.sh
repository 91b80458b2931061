#!/usr/bin/env bash
# Time from muzak's start to its child's start, with a module of 1 MB of
# samples (everything the launcher does before the child runs: the load into
# card memory, the player's start, the sound device).
# Usage: bench/launcher_start.sh [BUILD_DIR] [RUNS]; SDL_AUDIODRIVER picks the
# sound driver (default: dummy).
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-10}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bin/muzak-demo" --large "$work"
cat > "$work/main.pcx" <<'CHILD'
#!/bin/sh
date +%s%N > started
CHILD
chmod +x "$work/main.pcx"
cd "$work"
results=()
for _ in $(seq "$runs"); do
  before=$(date +%s%N)
  "$build/bin/muzak"
  results+=($(( ($(cat started) - before) / 1000 )))
done
printf '%s\n' "${results[@]}" | sort -n | awk -v driver="$SDL_AUDIODRIVER" '
  { v[NR] = $1 }
  END { printf "start to child, 1 MB of samples, %s driver: min %.1f ms, median %.1f ms, max %.1f ms (%d runs)\n",
        driver, v[1] / 1000, v[int((NR + 1) / 2)] / 1000, v[NR] / 1000, NR }'

#!/usr/bin/env bash
# CPU time of the host launcher while its child runs: the share of one core
# that muzak's threads (the player's interrupts and the card's rendering,
# driven by the sound device's callback) take while main.pcx sleeps.
# Must stay under 1%.
# Usage: bench/launcher_cpu.sh [BUILD_DIR] [MODULE] [SECONDS]; SDL_AUDIODRIVER
# picks the sound driver (default: dummy; disk writes the sound to a file).
set -euo pipefail
build=$(realpath "${1:-build}")
module=${2:-}
seconds=${3:-10}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
if [ -z "$module" ]; then
  module=$(find "${MUZAK_MODULE_CACHE:-$build/real-modules}/unpacked" -path '*/gl-117/music/dark.s3m' 2>/dev/null | head -1)
fi
[ -f "$module" ] || { echo "launcher_cpu: no module (run the tests once, or name one)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$module" "$work/muzak.pcx"
cat > "$work/main.pcx" <<CHILD
#!/bin/sh
touch started
sleep $((seconds + 2))
CHILD
chmod +x "$work/main.pcx"
cd "$work"
export SDL_DISKAUDIOFILE="$work/sound.raw"
"$build/bin/muzak" &
launcher=$!
while [ ! -e started ]; do sleep 0.05; done
sleep 1
# Nanoseconds on the CPU, summed over the launcher's threads.
cpu() { cat /proc/$launcher/task/*/schedstat | awk '{ s += $1 } END { print s }'; }
before=$(cpu)
sleep "$seconds"
after=$(cpu)
wait $launcher
awk -v ns=$((after - before)) -v s="$seconds" -v driver="$SDL_AUDIODRIVER" 'BEGIN {
  share = ns / (s * 1e9) * 100
  printf "launcher CPU while the child runs, %s driver: %.2f%% of one core (%.1f ms per s) %s\n",
         driver, share, ns / s / 1e6, share < 1 ? "ok" : "TOO MUCH"
  exit share < 1 ? 0 : 1 }'

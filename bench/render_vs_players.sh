#!/usr/bin/env bash
# 120 s of music rendered to a WAV file at 41,160 Hz by muzak-render, xmp and
# openmpt123, side by side in one hyperfine run per module, as whole
# processes. muzak-render must be at least 2x as fast as xmp and 4x as fast
# as openmpt123. Installs nothing: hyperfine, xmp and openmpt123 come from
# the Debian packages of those names.
# Usage: bench/render_vs_players.sh [BUILD_DIR] [MODULE...]
# Without modules it takes three of the real modules the tests fetched into
# BUILD_DIR/real-modules.
set -euo pipefail
build=$(realpath "${1:-build}")
shift || true
for tool in hyperfine xmp openmpt123 python3; do
  command -v "$tool" >/dev/null || { echo "render_vs_players: $tool is not installed" >&2; exit 2; }
done
modules=("$@")
if [ ${#modules[@]} -eq 0 ]; then
  cache="${MUZAK_MODULE_CACHE:-$build/real-modules}/unpacked"
  for name in gl-117/music/dark.s3m pachi/music/stage4.s3m penguin-command/sound/icefront.s3m; do
    found=$(find "$cache" -path "*/$name" 2>/dev/null | head -1)
    [ -n "$found" ] && modules+=("$found")
  done
fi
[ ${#modules[@]} -gt 0 ] || { echo "render_vs_players: no modules (run the tests once, or name some)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for module in "${modules[@]}"; do
  echo "== $(basename "$module")"
  hyperfine -N --warmup 1 --runs 5 --style basic --export-json "$work/result.json" \
    -n muzak-render "$build/bin/muzak-render -q --seconds 120 --no-fade -o $work/muzak.wav $module" \
    -n xmp "xmp -q -l -t 120 -f 41160 -o $work/xmp.wav $module" \
    -n openmpt123 "openmpt123 --batch --end-time 120 --samplerate 41160 --force -o $work/openmpt.wav $module" \
    >/dev/null
  python3 - "$work/result.json" <<'PY' || status=1
import json, sys
runs = {r["command"]: r["mean"] for r in json.load(open(sys.argv[1]))["results"]}
ours = runs["muzak-render"]
ok = True
for other, needed in (("xmp", 2.0), ("openmpt123", 4.0)):
    ratio = runs[other] / ours
    ok &= ratio >= needed
    print(f"  {other:11s} {runs[other] * 1000:8.1f} ms   muzak-render {ours * 1000:7.1f} ms   "
          f"{ratio:5.1f}x faster (needs {needed:.0f}x) {'ok' if ratio >= needed else 'TOO SLOW'}")
sys.exit(0 if ok else 1)
PY
done
exit $status

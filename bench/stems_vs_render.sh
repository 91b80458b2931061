#!/usr/bin/env bash
# --stems against a plain render of the same music, side by side in one
# hyperfine run per module, as whole processes: the stems render in
# processes of their own beside the mix, so on a machine of 4 or more cores
# a render with its stems must take at most 2x a plain render's wall time.
# Prints each module's stem count and ratio, and exits 1 when one falls
# short. Installs nothing: hyperfine comes from the Debian package.
# Usage: bench/stems_vs_render.sh [-s SECONDS] [-r RUNS] [BUILD_DIR] [MODULE...]
# SECONDS defaults to 120, RUNS to 10; each figure is the median of the runs.
# Without modules it takes the tests' real modules with 15 or more channels
# heard, and a crafted module with a stem for each of the card's 15 voices.
set -euo pipefail
seconds=120
runs=10
while getopts "s:r:" option; do
  case $option in
    s) seconds=$OPTARG ;;
    r) runs=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
build=$(realpath "${1:-build}")
shift || true
for tool in hyperfine python3; do
  command -v "$tool" >/dev/null || { echo "stems_vs_render: $tool is not installed" >&2; exit 2; }
done
render="$build/bin/muzak-render"
modules=("$@")
if [ ${#modules[@]} -eq 0 ]; then
  cache="${MUZAK_MODULE_CACHE:-$build/real-modules}/unpacked"
  while IFS= read -r -d '' file; do
    [ "$(od -An -tx1 -j44 -N4 "$file" 2>/dev/null | tr -d ' \n')" = 5343524d ] || continue
    heard=$("$render" --json "$file" | python3 -c 'import json, sys; print(json.load(sys.stdin)["channels"]["heard"])')
    [ "$heard" -ge 15 ] && modules+=("$file")
  done < <(find "$cache" -type f -print0 2>/dev/null | sort -z)
fi
[ ${#modules[@]} -gt 0 ] || { echo "stems_vs_render: no modules (run the tests once, or name some)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Without modules named, also one that gives every voice a stem: the DOS
# benchmark's module with a note on every channel of every row, made by the
# module builder.
if [ $# -eq 0 ] && [ -x "$build/bench/dos-bench" ]; then
  "$build/bench/dos-bench" --write-crafted --crafted-folder "$work/crafted" >/dev/null
  modules+=("$work/crafted/full16.s3m")
fi
echo "$seconds s to 16-bit WAV, plain and with --stems, $runs runs each after a warm-up, $(nproc) cores"
for module in "${modules[@]}"; do
  name=$(basename "$module")
  hyperfine -N --warmup 1 --runs "$runs" --style none --export-json "$work/$name.json" \
    --prepare "rm -rf $work/out.wav $work/stems" \
    -n plain "$render -q --seconds $seconds --no-fade -o $work/out.wav $module" \
    -n stems "$render -q --seconds $seconds --no-fade --stems $work/stems -o $work/out.wav $module" >/dev/null
  ls "$work/stems" | wc -l >"$work/$name.count"
done
python3 - "$work" <<'PY'
import json, pathlib, sys
ok = True
print(f"{'module':16s} {'stems':>5s} {'plain ms':>9s} {'--stems ms':>10s} {'ratio':>8s}")
for path in sorted(pathlib.Path(sys.argv[1]).glob("*.json")):
    medians = {r["command"]: r["median"] for r in json.load(open(path))["results"]}
    count = open(path.with_suffix(".count")).read().strip()
    ratio = medians["stems"] / medians["plain"]
    ok &= ratio <= 2.0
    print(f"{path.stem:16s} {count:>5s} {medians['plain'] * 1000:9.1f} {medians['stems'] * 1000:10.1f} "
          f"{ratio:7.2f}x" + ("" if ratio <= 2.0 else " OVER"))
print("goal: at most 2x a plain render's wall time")
sys.exit(0 if ok else 1)
PY

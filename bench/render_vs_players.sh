#!/usr/bin/env bash
# Music rendered to a 16-bit WAV file by muzak-render, xmp and openmpt123 at
# the card's rate (41,160 Hz) and at the rates people render at (44,100 and
# 48,000 Hz), side by side in one hyperfine run per module and rate, as
# whole processes. muzak-render must be at least 3x as fast as xmp and 4x as
# fast as openmpt123 on every module at every rate; the script prints each
# ratio and the geometric means, and exits 1 when a module falls short.
# Installs nothing: hyperfine, xmp and openmpt123 come from the Debian
# packages of those names.
# Usage: bench/render_vs_players.sh [-s SECONDS] [-r RUNS] [-f "RATE..."] [BUILD_DIR] [MODULE...]
# SECONDS defaults to 120, RUNS to 5, the rates to "41160 44100 48000". Each
# figure is the median of the runs: on a machine shared with other work a
# busy moment lengthens a run or two, and a mean with them. Without modules
# it takes every S3M module the tests fetched (MUZAK_MODULE_CACHE, else
# BUILD_DIR/real-modules).
set -euo pipefail
seconds=120
runs=5
rates="41160 44100 48000"
while getopts "s:r:f:" option; do
  case $option in
    s) seconds=$OPTARG ;;
    r) runs=$OPTARG ;;
    f) rates=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
build=$(realpath "${1:-build}")
shift || true
for tool in hyperfine xmp openmpt123 python3; do
  command -v "$tool" >/dev/null || { echo "render_vs_players: $tool is not installed" >&2; exit 2; }
done
modules=("$@")
if [ ${#modules[@]} -eq 0 ]; then
  cache="${MUZAK_MODULE_CACHE:-$build/real-modules}/unpacked"
  # Every file with the S3M signature at offset 0x2C, whatever its name.
  while IFS= read -r -d '' file; do
    [ "$(od -An -tx1 -j44 -N4 "$file" 2>/dev/null | tr -d ' \n')" = 5343524d ] && modules+=("$file")
  done < <(find "$cache" -type f -print0 2>/dev/null | sort -z)
fi
[ ${#modules[@]} -gt 0 ] || { echo "render_vs_players: no modules (run the tests once, or name some)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "$seconds s to 16-bit WAV at $rates Hz, $runs runs each after a warm-up"
for rate in $rates; do
  mkdir -p "$work/$rate"
  for module in "${modules[@]}"; do
    name=$(basename "$module")
    # Each run writes a new file: truncating the last run's output would cost
    # every tool the freeing of its pages, which is no part of rendering.
    hyperfine -N --warmup 1 --runs "$runs" --style none --export-json "$work/$rate/$name.json" \
      --prepare "rm -f $work/muzak.wav $work/xmp.wav $work/openmpt.wav" \
      -n muzak-render "$build/bin/muzak-render -q --seconds $seconds --no-fade --rate $rate -o $work/muzak.wav $module" \
      -n xmp "xmp -q -l -t $seconds -f $rate -o $work/xmp.wav $module" \
      -n openmpt123 "openmpt123 --batch --repeat -1 --no-float --end-time $seconds --samplerate $rate --force -o $work/openmpt.wav $module" \
      >/dev/null
  done
done
python3 - "$work" $rates <<'PY'
import json, math, pathlib, sys
needed = {"xmp": 3.0, "openmpt123": 4.0}
ok = True
for rate in sys.argv[2:]:
    rows, ratios = [], {k: [] for k in needed}
    for path in sorted(pathlib.Path(sys.argv[1], rate).glob("*.json")):
        medians = {r["command"]: r["median"] for r in json.load(open(path))["results"]}
        ours = medians["muzak-render"]
        row = [path.stem, f"{ours * 1000:7.1f}"]
        for other, goal in needed.items():
            ratio = medians[other] / ours
            ratios[other].append(ratio)
            ok &= ratio >= goal
            row += [f"{medians[other] * 1000:7.1f}", f"{ratio:5.2f}x" + ("" if ratio >= goal else " SHORT")]
        rows.append(row)
    print(f"\n{rate} Hz")
    print(f"{'module':16s} {'muzak ms':>9s} {'xmp ms':>9s} {'vs xmp':>11s} {'openmpt ms':>10s} {'vs openmpt':>11s}")
    for r in rows:
        print(f"{r[0]:16s} {r[1]:>9s} {r[2]:>9s} {r[3]:>11s} {r[4]:>10s} {r[5]:>11s}")
    for other, goal in needed.items():
        values = ratios[other]
        mean = math.exp(sum(map(math.log, values)) / len(values))
        print(f"vs {other}: geometric mean {mean:.2f}x, lowest {min(values):.2f}x (goal {goal:.0f}x on every module)")
sys.exit(0 if ok else 1)
PY

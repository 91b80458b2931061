#!/usr/bin/env bash
# MUZAK.COM under DOSBox at 3000 cycles per millisecond (about a 386SX-16):
# how late the music is after 30 s. For each module (by default the tests'
# real modules and the crafted ones full on every row), DOSBox runs the real
# program with the timing child as "main.pcx"; the child clocks 30 s on the
# PC's timer channel 2 and counts the player's interrupts per tempo, each a
# sixteenth of a tick of 2.5 / tempo s, from the player's own counter. The
# music is late by what its ticks fall short of the clock.
#
#   bench/dos/dosbox_lateness.sh BUILD_DIR [modules...]
# DOSBOX_JOBS: runs at once (default 4); DOSBOX_CYCLES: cycles per ms (default 3000)
set -euo pipefail
build=$(cd "${1:?usage: bench/dos/dosbox_lateness.sh BUILD_DIR [modules...]}" && pwd)
shift
cmake --build "$build" -j8 --target dos-bench muzak_com dos_timing_child >/dev/null
dosbox=/usr/bin/dosbox
[ -x "$dosbox" ] || { echo "dosbox_lateness: $dosbox is not installed" >&2; exit 1; }
modules=("$@")
if [ ${#modules[@]} -eq 0 ]; then
    # The tests' real modules and the crafted ones full on every row.
    mapfile -t modules < <("$build/bench/dos-bench" --list-modules
                           "$build/bench/dos-bench" --write-crafted | awk '$1 == "dense" { print $2 }')
fi
[ ${#modules[@]} -gt 0 ] || { echo "dosbox_lateness: no modules" >&2; exit 1; }

# Where PlayerData lies in the program's segment, from the link map.
map="$build/dos/MUZAK.COM.map"
offset=$(awk '$2 == "playerDataImage" { print $1; exit }' "$map")
[ -n "$offset" ] || offset=$(awk '$2 == "playerData" { print $1; exit }' "$map")
[ -n "$offset" ] || { echo "dosbox_lateness: no PlayerData in $map" >&2; exit 1; }
offset=$(printf '%x' "$((offset))")

work=$(mktemp -d /tmp/muzak-dosbox-lateness.XXXXXX)
trap 'rm -rf "$work"' EXIT

run_one() {  # index module
    local dir="$work/$1" module=$2
    mkdir -p "$dir/c" "$dir/home"
    cp "$build/bin/MUZAK.COM" "$dir/c/MUZAK.COM"
    cp "$build/bench/TIMECHLD.COM" "$dir/c/main.pcx"
    cp "$module" "$dir/c/muzak.pcx"
    cat > "$dir/dosbox.conf" <<CONF
[sdl]
output=surface
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=normal
cycles=fixed ${DOSBOX_CYCLES:-3000}
[mixer]
rate=44100
blocksize=1024
prebuffer=20
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[midi]
mpu401=none
[gus]
gus=true
gusbase=220
gusirq=5
gusdma=3
gusrate=44100
[autoexec]
mount c "$dir/c"
c:
MUZAK.COM $offset
exit
CONF
    HOME="$dir/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
        SDL_DISKAUDIODELAY=23 timeout 300 "$dosbox" -conf "$dir/dosbox.conf" >"$dir/log" 2>&1 || true
}

index=0
for module in "${modules[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "${DOSBOX_JOBS:-4}" ]; do wait -n; done
    run_one "$index" "$module" &
    index=$((index + 1))
done
wait

echo "MUZAK.COM under DOSBox 0.74 at cycles=fixed ${DOSBOX_CYCLES:-3000}, 30 s of music per module"
echo
echo "| module | player interrupts | music after 30 s | late | longest poll gap |"
echo "|---|--:|--:|--:|--:|"
worst=""
table=""
index=0
for module in "${modules[@]}"; do
    result=$(find "$work/$index/c" -maxdepth 1 -iname timing.txt | head -n 1)
    name=$(basename "$module")
    if [ -z "$result" ]; then
        echo "| $name | - | - | no result (DOSBox log: $(tail -n 1 "$work/$index/log" 2>/dev/null)) | - |"
        worst="failed"
    else
        line=$(tr -d '\r' < "$result" | awk -v name="$name" '
            $1 == "elapsed" { elapsed = $2 / 1193182 }
            $1 == "longest-poll" { gap = $2 / 1193.182 }
            $1 == "tempo" { song += $3 * 2.5 / (16 * $2); interrupts += $3 }
            END {
                late = 100 * (elapsed - song) / elapsed
                printf "| %s | %d | %.3f s | %.2f %% | %.1f ms |\t%.4f\n", name, interrupts, song, late, gap, late
            }')
        echo "${line%%$'\t'*}"
        table+="${line%%$'\t'*}"$'\n'
        late=${line##*$'\t'}
        # The 32-channel rows take more than two periods with nothing but
        # their port accesses (dos-bench's floor): their figure is shown,
        # not held to the goal.
        case $name in full32*) index=$((index + 1)); continue ;; esac
        if [ "$worst" != failed ] && { [ -z "$worst" ] || awk -v a="$late" -v b="$worst" 'BEGIN { exit !(a > b) }'; }; then
            worst=$late
        fi
    fi
    index=$((index + 1))
done
echo
# The child counts the player's interrupts by a counter that wraps every 16:
# a poll must come within 16 of them.
awk -F'|' '$6 ~ / ms/ && $6 + 0 > 15 { bad = 1 } END { exit !bad }' <<<"$table" &&
    echo "(a poll gap above 15 ms: that module's count may be short)"
if [ "$worst" = failed ]; then
    echo "Goal: music no later than 0.1 % after 30 s: not measured for every module"
    exit 1
fi
if awk -v w="$worst" 'BEGIN { exit !(w <= 0.1) }'; then
    echo "Goal: music no later than 0.1 % after 30 s: met (latest $worst %; below 0: early)"
else
    echo "Goal: music no later than 0.1 % after 30 s: NOT MET (latest $worst %)"
    exit 2
fi

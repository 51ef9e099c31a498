#!/usr/bin/env bash
# The frame of real play, old build against new: the first mission drawn offscreen at 1280x720 through the
# game's own driver, after its briefing is closed (the street, the HUD and the target's picture in its
# corner; with --briefing, the briefing over the street as the scene opens), timed per frame as
# the difference of two whole runs that differ only in their frame count, so start-up and the scene's load
# cancel out. Runs alternate between the builds, on two cores and on four, and each figure is the median of
# the repetitions.
#
#   scripts/bench-play-frame.sh [--briefing] OLD_LONGSHOT NEW_LONGSHOT [REPETITIONS]
#
# Prints one line per core set: the median milliseconds a frame for each build and their ratio.
# BENCH_CORES lists the core sets for taskset (default "0,1 0-3"), to keep clear of other work.
set -euo pipefail

play="press **/PlayBtn
frames 30"
if [[ ${1:-} == --briefing ]]; then
    play=""
    shift
fi
if [[ $# -lt 2 ]]; then
    echo "usage: $0 [--briefing] OLD_LONGSHOT NEW_LONGSHOT [REPETITIONS]" >&2
    exit 2
fi
old=$1
new=$2
reps=${3:-5}
short=60
long=360

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

script() { # FRAMES -> a driver script that plays that many frames of the first mission
    local file=$work/play-$1.script
    cat >"$file" <<SCRIPT
wait 4
select-mission 0 0 0
load PlayScene
$play
frames $1
SCRIPT
    echo "$file"
}
shortScript=$(script $short)
longScript=$(script $long)

run() { # CORES BINARY SCRIPT -> seconds the whole run took
    local data
    data=$(mktemp -d "$work/data.XXXX")
    local start end
    start=$(date +%s.%N)
    SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy taskset -c "$1" "$2" --data-dir "$data" --script "$3" \
        >/dev/null 2>&1 || { echo "$2 failed on $3" >&2; exit 1; }
    end=$(date +%s.%N)
    rm -rf "$data"
    echo "$end - $start" | bc -l
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for cores in ${BENCH_CORES:-0,1 0-3}; do
    oldFrames=()
    newFrames=()
    for ((i = 0; i < reps; ++i)); do
        # Old and new in turn, so a change in the machine's load falls on both.
        for build in old new; do
            bin=$old
            [[ $build == new ]] && bin=$new
            s=$(run "$cores" "$bin" "$shortScript")
            l=$(run "$cores" "$bin" "$longScript")
            ms=$(echo "($l - $s) * 1000 / ($long - $short)" | bc -l)
            if [[ $build == old ]]; then oldFrames+=("$ms"); else newFrames+=("$ms"); fi
        done
    done
    o=$(printf '%s\n' "${oldFrames[@]}" | median)
    n=$(printf '%s\n' "${newFrames[@]}" | median)
    printf 'cores %-4s old %6.2f ms  new %6.2f ms  new/old %.2f   (old: %s) (new: %s)\n' "$cores" "$o" "$n" \
        "$(echo "$n / $o" | bc -l)" "$(printf '%.2f ' "${oldFrames[@]}")" "$(printf '%.2f ' "${newFrames[@]}")"
done

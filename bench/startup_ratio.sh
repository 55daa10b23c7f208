#!/bin/bash
# Cold start to the mapped main window, the program against a bare Qt window,
# measured in the same run on the X display in $DISPLAY (an Xvfb will do).
# The program starts with a data folder whose shown category holds SONGS
# songs (written by music_page_bench --prepare).
#
#   bench/startup_ratio.sh <build dir> [runs] [songs]
#
# The mapping is waited for by the build's map_wait, which follows the X
# server's map events; WAITER=xdotool polls with xdotool instead (a process
# every few milliseconds, which takes a processor from the program measured).
set -euo pipefail
build=${1:?build dir}
runs=${2:-7}
songs=${3:-5000}
: "${DISPLAY:?an X display is needed}"
waiter=${WAITER:-map_wait}
if [ "$waiter" = xdotool ]; then
    command -v xdotool >/dev/null || { echo "xdotool is needed" >&2; exit 1; }
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
QT_QPA_PLATFORM=offscreen "$build/music_page_bench" --prepare "$work/data" "$songs"

# Milliseconds from the start of a command to the mapping of a window whose
# title matches, then the command is ended.
measure() {
    if [ "$waiter" != xdotool ]; then
        "$build/map_wait" "$@" 2>/dev/null
        return
    fi
    local pattern=$1
    shift
    local start end pid
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 &
    pid=$!
    # Polled in a tight loop: "search --sync" looks only every half second.
    until xdotool search --onlyvisible --name "$pattern" >/dev/null 2>&1; do sleep 0.005; done
    end=$(date +%s%N)
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo $(((end - start) / 1000000))
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

bare=()
prog=()
for ((i = 0; i < runs; i++)); do
    bare+=("$(measure '^BareQtWindow$' "$build/bare_window")")
    prog+=("$(measure 'Orbalume|青禾' env APPDATA="$work/data" "$build/Orbalume")")
done
b=$(printf '%s\n' "${bare[@]}" | median)
p=$(printf '%s\n' "${prog[@]}" | median)
echo "bare Qt window: ${bare[*]} ms (median $b)"
echo "program, $songs songs shown: ${prog[*]} ms (median $p)"
awk -v p="$p" -v b="$b" 'BEGIN { printf "ratio: %.2f\n", p / b }'

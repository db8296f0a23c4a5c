#!/bin/sh
# Peak memory of the program's batch job for a 1-minute and a 5-minute show of the same kind: slides that
# move on by themselves every 10 seconds, 6 of them and 30 of them. Memory must stay flat over a show's
# length: the longer show may take at most 1.2 times the peak (max RSS) of the shorter, as the program
# reports it at the end of the job. Also prints the work folder's use and the peak of the whole process
# tree (office included), for reference. Not part of the test run (it takes about 8 minutes).
# Usage: bench/memory/run_memory_bench.sh [BUILD_DIR]
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bin="$root/$build/bin"
cmake --build "$root/$build" --target slidora make_presentation -j2 >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/slidora-memory-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

deck() {
    text=""
    for _ in $(seq "$1"); do text="$text${text:+|}auto:10"; done
    printf '%s' "$text"
}
"$bin/make_presentation" "$work/short.odp" "$(deck 6)" "$work/long.odp" "$(deck 30)" >/dev/null

# Prints the program's own peak in kB after running one show in its own private folders.
peak() {
    name=$1
    mkdir -p "$work/$name"
    if ! env HOME="$work/$name" XDG_DATA_HOME="$work/$name/data" XDG_CONFIG_HOME="$work/$name/config" \
        LANGUAGE=en /usr/bin/time -f "tree %M kB" -o "$work/$name.time" \
        xvfb-run -a -s "-screen 0 1024x768x24" "$bin/slidora" --convert "$work/$name.odp" \
        >"$work/$name.log" 2>&1; then
        echo "the $name show failed:" >&2
        tail -20 "$work/$name.log" >&2
        exit 1
    fi
    grep -E "^== (Work folder|Peak memory)|Video bit rate" "$work/$name.log" | sed "s/^/$name: /" >&2
    echo "$name: process tree peak $(cat "$work/$name.time")" >&2
    sed -n 's/^== Peak memory: \([0-9.]*\) MB$/\1/p' "$work/$name.log" | tail -1
}

short=$(peak short)
long=$(peak long)
ratio=$(awk -v s="$short" -v l="$long" 'BEGIN { printf "%.3f", l / s }')
echo "peak memory: 1-minute show $short MB, 5-minute show $long MB, ratio $ratio (goal: at most 1.2)"
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.2) }'

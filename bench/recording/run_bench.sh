#!/usr/bin/env bash
# The recording's own display against the user's screen, in one run:
# 1. Real frames at 30 frames per second on a 1280x720 private display whose picture keeps moving, with
#    the recording window's live view feeding on it about 10 times a second, against the same without
#    the view. The share of real (not repeated) frames must stay at least 99 %.
# 2. The whole job (slidora --convert) on the example deck: off screen (the default, a private display
#    started by the program) against the show on a bare 1280x720 display (--on-screen), as every job ran
#    before; wall time of each and their ratio. The jobs run in turn, each round in the other order, so
#    that a cold start (the office's first run from disk) does not fall on one side only.
# Usage: bench/recording/run_bench.sh [build dir] [seconds] [rounds]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
seconds=${2:-20}
rounds=${3:-2}
bench=$build/bin/recording_display_bench
program=$build/bin/slidora
deck=$build/bin/examples/demo.pptx
for f in "$bench" "$program" "$deck"; do
    [[ -e $f ]] || { echo "missing $f: build the project first" >&2; exit 2; }
done

work=$(mktemp -d)
xpid=""
cleanup() { [[ -n $xpid ]] && kill "$xpid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

echo "== real frames at 30 frames/s, $rounds x ${seconds} s on 1280x720"
share() { awk -v f="$1" -v d="$2" 'BEGIN { printf "%.2f", (f > 0 ? 100 * (f - d) / f : 0) }'; }
# In turn, so that a busy spell of the machine falls on both alike.
f0=0 d0=0 f1=0 d1=0 v1=0
for _ in $(seq "$rounds"); do
    read -r f d _ < <("$bench" "$seconds" 0 2>/dev/null)
    f0=$((f0 + f)) d0=$((d0 + d))
    read -r f d v < <("$bench" "$seconds" 1 2>/dev/null)
    f1=$((f1 + f)) d1=$((d1 + d)) v1=$((v1 + v))
done
echo "without live view: $f0 slots, $d0 repeated, $(share "$f0" "$d0") % real"
echo "with live view:    $f1 slots, $d1 repeated, $(share "$f1" "$d1") % real;" \
    "$(awk -v v="$v1" -v s="$((rounds * seconds))" 'BEGIN { printf "%.1f", v / s }') view pictures/s"
awk -v f0="$f0" -v d0="$d0" -v f1="$f1" -v d1="$d1" 'BEGIN {
    printf "real-frame share with / without live view: %.4f\n", (f1 - d1) / f1 / ((f0 - d0) / f0) }'
awk -v f="$f1" -v d="$d1" 'BEGIN { exit !(f > 0 && (f - d) / f >= 0.99) }' &&
    echo "live view keeps >= 99 % real frames: yes" || echo "live view keeps >= 99 % real frames: NO"

echo "== whole job on ${deck##*/}, $rounds rounds"
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp -noreset 3>"$work/number" 2>/dev/null &
xpid=$!
for _ in $(seq 200); do [[ -s $work/number ]] && break; sleep 0.1; done
bare=:$(head -1 "$work/number")
job() {  # mode: prints the wall seconds of one job
    local mode=$1 start end
    rm -rf "$work/home"
    mkdir -p "$work/home"
    start=$(date +%s.%N)
    if [[ $mode == off ]]; then
        env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" XDG_DATA_HOME="$work/home/data" \
            XDG_CONFIG_HOME="$work/home/config" "$program" --convert "$deck" >"$work/log" 2>&1 ||
            { cat "$work/log" >&2; exit 1; }
    else
        env -u WAYLAND_DISPLAY DISPLAY="$bare" HOME="$work/home" XDG_DATA_HOME="$work/home/data" \
            XDG_CONFIG_HOME="$work/home/config" "$program" --convert "$deck" --on-screen >"$work/log" 2>&1 ||
            { cat "$work/log" >&2; exit 1; }
    fi
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }'
}
off=0 on=0
for round in $(seq "$rounds"); do
    if ((round % 2)); then
        a=$(job off)
        b=$(job on)
    else
        b=$(job on)
        a=$(job off)
    fi
    echo "round $round: off screen ${a} s, on a bare display ${b} s"
    off=$(awk -v x="$off" -v y="$a" 'BEGIN { print x + y }')
    on=$(awk -v x="$on" -v y="$b" 'BEGIN { print x + y }')
done
awk -v a="$off" -v b="$on" 'BEGIN { printf "off screen / on a bare display: %.3f (at most 1 wanted)\n", a / b }'

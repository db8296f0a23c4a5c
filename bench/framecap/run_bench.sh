#!/usr/bin/env bash
# Processor time of capture mode 0 against ffmpeg's x11grab, both grabbing a 1920x1080x24 Xvfb screen at
# 30 frames per second for the same time, the X server's time included; then mode 1 on the still screen,
# and mode 0 recording to an MS Video 1 file with no callback (as a recording is made; its compressing
# thread included, so it is no match for x11grab, only a figure to compare builds by).
# The three are run in turn for a number of rounds and their times summed, so that a busy spell of the
# machine falls on all of them alike.
# Usage: bench/framecap/run_bench.sh [build dir] [seconds] [rounds]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
seconds=${2:-20}
rounds=${3:-3}
bench=$build/bin/framecap_capture_bench
[[ -x $bench ]] || { echo "build the target framecap_capture_bench first" >&2; exit 2; }

numberfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$numberfile" 2>/dev/null &
xpid=$!
trap 'kill $xpid 2>/dev/null || true; rm -f "$numberfile"' EXIT
for _ in $(seq 200); do
    [[ -s $numberfile ]] && break
    sleep 0.1
done
number=$(head -1 "$numberfile")
[[ -n $number ]] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$number

# utime + stime of a process in seconds.
cpu_of() { awk -v hz="$(getconf CLK_TCK)" '{print ($14 + $15) / hz}' "/proc/$1/stat"; }

measure() {  # label, command...: prints "label own_cpu server_cpu"
    local label=$1
    shift
    local x0 x1 own
    x0=$(cpu_of "$xpid")
    own=$("$@")
    x1=$(cpu_of "$xpid")
    echo "$label $own $(awk -v a="$x0" -v b="$x1" 'BEGIN{print b - a}')"
}

ffmpeg_cpu() {
    /usr/bin/time -f "%U %S" -o /tmp/framecap-bench-time.$$ \
        ffmpeg -nostdin -loglevel error -f x11grab -framerate 30 -video_size 1920x1080 -t "$seconds" -i "$DISPLAY" \
        -c:v copy -f null - >/dev/null
    awk '{print $1 + $2}' /tmp/framecap-bench-time.$$
    rm -f /tmp/framecap-bench-time.$$
}

ours_cpu() {  # mode [FourCC]
    local line
    line=$("$bench" "$1" "$seconds" 30 ${2:+"$2"})
    echo "$line" >&2
    awk '{print $6}' <<<"$line"
}

ff_own=0 ff_x=0 m0_own=0 m0_x=0 m1_own=0 m1_x=0
add() { awk -v a="$1" -v b="$2" 'BEGIN{print a + b}'; }
for round in $(seq "$rounds"); do
    read -r _ fo fx < <(measure x11grab ffmpeg_cpu)
    read -r _ ao ax < <(measure mode0 ours_cpu 0)
    read -r _ bo bx < <(measure mode1 ours_cpu 1)
    awk -v r="$round" -v fo="$fo" -v fx="$fx" -v ao="$ao" -v ax="$ax" -v bo="$bo" -v bx="$bx" 'BEGIN {
        printf "round %d: x11grab %.2f + %.2f s, mode 0 %.2f + %.2f s (%.2f), mode 1 %.2f + %.2f s\n",
            r, fo, fx, ao, ax, (ao + ax) / (fo + fx), bo, bx }' >&2
    ff_own=$(add "$ff_own" "$fo") ff_x=$(add "$ff_x" "$fx")
    m0_own=$(add "$m0_own" "$ao") m0_x=$(add "$m0_x" "$ax")
    m1_own=$(add "$m1_own" "$bo") m1_x=$(add "$m1_x" "$bx")
done
read -r _ fm_own fm_x < <(measure msvc ours_cpu 0 MSVC)
awk -v fo="$ff_own" -v fx="$ff_x" -v ao="$m0_own" -v ax="$m0_x" -v bo="$m1_own" -v bx="$m1_x" -v co="$fm_own" \
    -v cx="$fm_x" -v s="$seconds" -v n="$rounds" 'BEGIN {
    printf "over %d rounds of %d s each:\n", n, s
    printf "x11grab: %.2f s own + %.2f s X server\n", fo, fx
    printf "mode 0:  %.2f s own + %.2f s X server\n", ao, ax
    printf "mode 1:  %.2f s own + %.2f s X server (still screen)\n", bo, bx
    printf "mode 0 to an MS Video 1 file, one run: %.2f s own + %.2f s X server\n", co, cx
    printf "mode 0 / x11grab processor time: %.2f (goal <= 1.25)\n", (ao + ax) / (fo + fx)
    printf "mode 1 / mode 0 processor time:  %.2f (goal <= 1)\n", (bo + bx) / (ao + ax)
}'

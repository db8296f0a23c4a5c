#!/bin/sh
# Capture benchmark at 1280x720 and 1920x1080: MS Video 1 and the default compressor through the library,
# against ffmpeg -f x11grab -c:v msvideo1, each on its own private Xvfb and PulseAudio.
#   bench/framecap_av/run_av_bench.sh [BUILD_DIR] [SECONDS]   (60 s by default)
set -eu
build=${1:-build}
seconds=${2:-60}
bench="$build/bin/framecap_av_bench"
[ -x "$bench" ] || cmake --build "$build" --target framecap_av_bench
for size in "1280 720" "1920 1080"; do
    # shellcheck disable=SC2086
    "$bench" --encode $size
    # shellcheck disable=SC2086
    "$bench" $size "$seconds" MSVC qvsc
done
# An uncompressed file beyond 1 GB (OpenDML), read back by ffprobe and ffmpeg.
"$bench" --big "${TMPDIR:-/tmp}"

#!/bin/sh
# Builds a ~490 MB DVD tree (one 20 s clip, authored 30 times over) and measures the ISO image writer
# against genisoimage alone on it. Usage: bench/burning/run_bench.sh [BUILD_DIR] [RUNS]
set -eu
build=${1:-build}
runs=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cmake --build "$root/$build" --target burning_image_bench -j2 >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/slidora-burn-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
cd "$work"
ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001 \
    -f lavfi -i anoisesrc=sample_rate=48000 -t 20 -target ntsc-dvd -b:v 9000k -maxrate 9000k \
    -minrate 9000k -bufsize 1835k clip.mpg
{
    echo '<dvdauthor><vmgm/><titleset><titles><pgc>'
    for i in $(seq 30); do ln -s clip.mpg "c$i.mpg"; echo "<vob file=\"c$i.mpg\"/>"; done
    echo '</pgc></titles></titleset></dvdauthor>'
} > dvd.xml
VIDEO_FORMAT=NTSC dvdauthor -o dvd -x dvd.xml >/dev/null 2>&1
mkdir out
"$root/$build/bin/burning_image_bench" "$work/dvd" "$work/out" "$runs"

#!/bin/sh
# Builds the RIFF reader fuzz target with clang's libFuzzer and AddressSanitizer and runs it for a while
# on seeds made by the project's own writers (not part of the test suite).
#   fuzz/run_riff_fuzz.sh [SECONDS]   (60 by default)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src="$here/../framecap/src"
work=${FUZZ_WORK:-/tmp/slidora-riff-fuzz}
seconds=${1:-60}
mkdir -p "$work/corpus"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I"$src" -I"$here/../framecap/include" \
    "$here/riff_reader_fuzz.cpp" "$src/avi/riff.cpp" "$src/avi/avi_reader.cpp" "$src/avi/avi_format.cpp" \
    "$src/avi/avi_writer.cpp" "$src/audio/wave_file.cpp" "$src/audio/wave_format.cpp" -o "$work/riff_fuzz"
clang++ -std=c++20 -O1 -I"$src" "$here/make_seeds.cpp" "$src/avi/riff.cpp" "$src/avi/avi_writer.cpp" \
    "$src/avi/avi_format.cpp" "$src/audio/wave_file.cpp" "$src/audio/wave_format.cpp" -o "$work/make_seeds"
"$work/make_seeds" "$work/corpus"
"$work/riff_fuzz" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=1024 "$work/corpus"

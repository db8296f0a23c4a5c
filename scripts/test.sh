#!/usr/bin/env bash
# Command two: installs what is missing, builds, and runs every test. Exits non-zero on any failure.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
build=${SLIDORA_BUILD_DIR:-$top/build}

status=0
# Further suites (sanitizer builds and the like) live in scripts/test.d, one script each.
for extra in "$top"/scripts/test.d/*.sh; do
    [[ -e "$extra" ]] || continue
    echo "== $(basename "$extra")"
    bash "$extra" || status=1
done
ctest --test-dir "$build" --output-on-failure -j 2 --timeout 900 || status=1
exit $status

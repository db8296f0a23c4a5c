#!/usr/bin/env bash
# Command one: installs what is missing, builds, and starts Slidora. Arguments go to the program
# (for example --convert talk.pptx). Without a display a private virtual one is started for the run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
program="${SLIDORA_BUILD_DIR:-$top/build}/bin/slidora"

if [[ -z "${DISPLAY:-}" ]]; then
    fifo=$(mktemp -u); mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
    xvfb=$!
    trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -f "$fifo"' EXIT
    read -r -t 15 number <"$fifo" || { echo "Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$number"
    echo "No display found: running on a private virtual display $DISPLAY"
fi
"$program" "$@"

#!/usr/bin/env bash
# Makes the README's screenshots from a real run of the built program on a private display with a
# window manager: the main window, the recording view, the burner dialog and a DVD menu frame.
#   scripts/screenshots.sh [BUILD_DIR] [OUTPUT_FOLDER]   (defaults: build, docs/screenshots)
# Everything runs in a private home and is ended and removed at the end; rerun it after the windows
# change.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
out=${2:-$top/docs/screenshots}
program="$build/bin/slidora"
demo="$build/bin/examples/demo.pptx"
[[ -x "$program" && -f "$demo" ]] || { echo "build first: scripts/build.sh" >&2; exit 1; }
for tool in Xvfb openbox xdotool xwininfo ffmpeg; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup.sh" >&2; exit 1; }
done
mkdir -p "$out"
out=$(cd "$out" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/slidora-shots-XXXXXX")
pids=()
finish() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap finish EXIT
trap 'exit 1' INT TERM
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
export LANGUAGE=en LANG=C.UTF-8
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/displayfd" 2>/dev/null &
pids+=($!)
read -r -t 15 number <"$work/displayfd" || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number"
openbox >/dev/null 2>&1 &
pids+=($!)
if command -v pulseaudio >/dev/null; then
    pulseaudio --daemonize=no --system=no -n --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
        --load="module-native-protocol-unix auth-anonymous=1" --load="module-null-sink sink_name=speakers" \
        >/dev/null 2>&1 &
    pids+=($!)
fi
sleep 1

# Waits up to $1 seconds for a window named $2 (mapped, unless $3 is "any") and prints its id.
window() {
    local i id visible=--onlyvisible
    [[ "${3:-}" == any ]] && visible=
    for ((i = 0; i < $1 * 5; i++)); do
        id=$(xdotool search $visible --name "$2" 2>/dev/null | tail -1 || true)
        [[ -n "$id" ]] && { echo "$id"; return 0; }
        sleep 0.2
    done
    echo "no window \"$2\" within $1 s; the program said:" >&2
    tail -20 "$work/program.log" >&2 || true
    return 1
}

# Saves the window with its frame (or the whole screen without an id) as a PNG.
shoot() {
    local file=$1 id=${2:-} geometry x y w h
    if [[ -z "$id" ]]; then
        geometry=$(xwininfo -root)
    else
        # The frame is the window manager's parent of the client window.
        geometry=$(xwininfo -id "$(xwininfo -children -id "$id" | awk '/Parent window id/ {print $4}')")
    fi
    x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$geometry")
    y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$geometry")
    w=$(awk '/Width:/ {print $2}' <<<"$geometry")
    h=$(awk '/Height:/ {print $2}' <<<"$geometry")
    ffmpeg -nostdin -v error -y -f x11grab -video_size "${w}x${h}" -i "$DISPLAY+$x,$y" -frames:v 1 \
        "$out/$file"
    echo "$out/$file"
}

mkdir -p "$HOME/Talks"
cp "$demo" "$HOME/Talks/demo.pptx"
"$program" "$HOME/Talks/demo.pptx" >"$work/program.log" 2>&1 &
pids+=($!)
main=$(window 30 "^Slidora For PowerPoint$")
xdotool mousemove 1270 790
sleep 1
shoot main-window.png "$main"

# Convert, as a user would: the button sits at the lower right, above the on-screen choice.
read -r width height < <(xdotool getwindowgeometry --shell "$main" | awk -F= '/WIDTH|HEIGHT/ {print $2}' | xargs)
xdotool mousemove --window "$main" $((width - 61)) $((height - 47)) click 1
# The show is recorded after the office has started; the recording view (an ordinary window with the
# private display live in it) is up meanwhile.
window 60 "^(PlayForm|Recording the presentation)$" any >/dev/null
sleep 8
shoot recording-view.png

# At the end the burn question comes up over the main window; OK opens the burner dialog.
for ((i = 0; ; i++)); do
    [[ -f "$XDG_DATA_HOME/quillmark/slidora/dvd/VIDEO_TS/VIDEO_TS.IFO" ]] && break
    if ((i > 480)); then
        echo "the job did not make a DVD within 4 minutes; the program said:" >&2
        tail -20 "$work/program.log" >&2
        exit 1
    fi
    sleep 0.5
done
sleep 3
xdotool key --clearmodifiers Return
burner=$(window 30 "^Video DVD Burner$")
sleep 1
shoot burner-dialog.png "$burner"
xdotool windowclose "$burner" 2>/dev/null || true

# A DVD menu: the cover menu's first frame with its highlighted button laid over it (black is the
# highlight picture's transparent colour), at the display aspect of a 4:3 NTSC picture.
root="$XDG_DATA_HOME/quillmark/slidora"
ffmpeg -nostdin -v error -y -i "$root/mm0.mpg" -i "$root/temp/rootmenu-highlight.png" \
    -filter_complex "[1:v]colorkey=black:0.05[h];[0:v][h]overlay,scale=640:480" -frames:v 1 "$out/dvd-menu.png"
echo "$out/dvd-menu.png"

#!/usr/bin/env bash
# libtvc against `ffmpeg -target ntsc-dvd` / `pal-dvd` on the same 60 s 1280x720 slide recording:
# wall-time ratio, SSIM against the source and bitrate. Usage: bench/libtvc/run.sh BUILD_DIR [NTSC|PAL]
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR [NTSC|PAL]}
standard=${2:-NTSC}
converter="$build/bin/tvc_convert"
[[ -x "$converter" ]] || { echo "build the target tvc_convert first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
lower=$(tr '[:upper:]' '[:lower:]' <<<"$standard")

# Six slides of ten seconds, recorded as the capture library does by default (lossless RGB H.264 in AVI,
# 30 frames per second, PCM sound): a title, bullet lines and a coloured box that changes per slide.
slides="color=c=0xF4F4F0:size=1280x720:rate=30:duration=60"
slides+=",drawbox=x=80:y=300:w=360:h=300:t=fill:c=0x3060A0"
slides+=",drawbox=x=80:y=300:w=360:h=300:t=fill:c=0xC04030:enable='gte(mod(t,20),10)'"
slides+=",drawtext=fontfile=$font:fontsize=64:x=80:y=80:fontcolor=0x202020:text='Slide %{eif\\:floor(t/10)+1\\:d} - quarterly results'"
for line in 0 1 2 3 4; do
    slides+=",drawtext=fontfile=$font:fontsize=30:x=500:y=$((320 + line * 56)):fontcolor=0x303030"
    slides+=":text='- point $((line + 1)), measured and reviewed in slide %{eif\\:floor(t/10)+1\\:d}'"
done
ffmpeg -nostdin -v error -f lavfi -i "$slides" -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=60" \
    -ac 2 -c:a pcm_s16le -c:v libx264rgb -qp 0 -preset ultrafast -pix_fmt bgr24 "$work/slides.avi"

wall() {  # prints the wall time of a command in seconds
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }' 
}
ssim() {  # SSIM (All) of an MPEG file against the source, compared at the source's size
    ffmpeg -nostdin -i "$1" -i "$work/slides.avi" -lavfi \
        "[0:v]setpts=PTS-STARTPTS,scale=1280:720:flags=bicubic,format=yuv420p[a];[1:v]setpts=PTS-STARTPTS,format=yuv420p[b];[a][b]ssim" \
        -f null - 2>&1 | sed -n 's/.*All:\([0-9.]*\).*/\1/p' | tail -1
}
kbits() {  # average bitrate of the whole file in kbit/s
    local size duration
    size=$(stat -c %s "$1")
    duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$1")
    awk -v s="$size" -v d="$duration" 'BEGIN { print s * 8 / d / 1000 }' 
}

t_tvc=$(wall "$converter" "$work/slides.avi" "$work/tvc.mpg" "$standard" 16:9)
t_ff=$(wall ffmpeg -nostdin -v error -i "$work/slides.avi" -target "$lower-dvd" -aspect 16:9 "$work/ffmpeg.mpg")
printf "%-8s %10s %10s %12s\n" "" "wall s" "SSIM" "kbit/s"
printf "%-8s %10.2f %10s %12.0f\n" libtvc "$t_tvc" "$(ssim "$work/tvc.mpg")" "$(kbits "$work/tvc.mpg")"
printf "%-8s %10.2f %10s %12.0f\n" ffmpeg "$t_ff" "$(ssim "$work/ffmpeg.mpg")" "$(kbits "$work/ffmpeg.mpg")"
printf "speed ratio (ffmpeg wall / libtvc wall): %.2f\n" "$(awk -v a="$t_ff" -v b="$t_tvc" 'BEGIN { print a / b }')"

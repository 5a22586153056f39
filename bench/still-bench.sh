#!/bin/sh
# Still conversion of a series from a 2560x1280 recording of 330 frames (30 per second,
# key picture every 30): decode + sphere render into memory (1920x960) + JPEG file,
# through the job, in pictures per second; beside ffmpeg's chain on the same access
# units in the same run: decode -> v360 dual-fisheye to flat 1920x960 -> MJPEG.
# Usage: bench/still-bench.sh [BUILD_DIR] [RATE]   (a Release build is the fair one)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
rate=${2:-30コマ/秒}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The recording both export benches use (bench/export-bench.json).
"$build/corvid-mkcard" "$here/export-bench.json" "$work/bench.img"
c++ -O2 -std=c++20 -I"$here/../src" "$here/still-bench.cpp" "$build/libcorvid_render.a" "$build/libcorvid_core.a" \
  $(pkg-config --libs epoxy egl libavcodec libavformat libavutil libswscale libavfilter libturbojpeg libsystemd freetype2 fontconfig) \
  -lpthread -o "$work/still-bench"
c++ -O2 -std=c++20 -I"$here/../src" "$here/extract-units.cpp" "$build/libcorvid_core.a" \
  $(pkg-config --libs libavcodec libavformat libavutil libswscale libavfilter libturbojpeg libsystemd) -lpthread -o "$work/extract-units"
mkdir "$work/out"
# 11 seconds of a 30 fps recording: every frame at 30 per second.
"$work/still-bench" "$work/bench.img" "$work/out" 11 "$rate" | tee "$work/ours.txt"
"$work/extract-units" "$work/bench.img" "$work/bench.h264" >/dev/null
start=$(date +%s.%N)
ffmpeg -hide_banner -loglevel error -f h264 -i "$work/bench.h264" \
  -vf v360=input=dfisheye:output=flat:w=1920:h=960 -c:v mjpeg -f avi -y /dev/null
end=$(date +%s.%N)
# The ceiling no export can pass: FFmpeg decoding the same access units to nothing.
decStart=$(date +%s.%N)
ffmpeg -hide_banner -loglevel error -threads 2 -f h264 -i "$work/bench.h264" -f null -
decEnd=$(date +%s.%N)
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 \
  -f h264 "$work/bench.h264")
python3 - "$frames" "$start" "$end" "$work/ours.txt" "$decStart" "$decEnd" <<'PY'
import sys
frames, start, end = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
peer = frames / (end - start)
ours = [float(l.split()[1]) for l in open(sys.argv[4]) if l.startswith("STILL_PPS")][0]
print("ffmpeg decode -> v360 dfisheye->flat 1920x960 -> mjpeg: %d pictures, %.2f pictures/s" % (frames, peer))
decode = frames / (float(sys.argv[6]) - float(sys.argv[5]))
print("ffmpeg decode only (the ceiling): %.2f pictures/s; ours %.0f%% of it, ffmpeg's chain %.0f%% of it"
      % (decode, 100 * ours / decode, 100 * peer / decode))
print("ratio ours / ffmpeg: %.2f" % (ours / peer))
PY

#!/bin/sh
# Movie export of a 2560x1280 recording of 330 frames (30 per second, key picture every
# 30; texture, noise and motion at 14 Mbit/s, bench/export-bench.json) through
# the real `corvid movie` command at "30コマ/秒" (every frame), timed as a
# whole (card analysis, decode, sphere render 1920x960, JPEG, AVI), in pictures per
# second; beside ffmpeg's chain on the same access units in the same run: decode ->
# v360 dual-fisheye to flat 1920x960 -> MJPEG in AVI. Both files' sizes are printed too.
# Usage: bench/movie-bench.sh [BUILD_DIR]   (a Release build is the fair one)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
rate=30コマ/秒
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The recording both export benches use (bench/export-bench.json).
"$build/corvid-mkcard" "$here/export-bench.json" "$work/bench.img"
c++ -O2 -std=c++20 -I"$here/../src" "$here/extract-units.cpp" "$build/libcorvid_core.a" \
  $(pkg-config --libs libavcodec libavformat libavutil libswscale libavfilter libturbojpeg libsystemd) -lpthread -o "$work/extract-units"
"$work/extract-units" "$work/bench.img" "$work/bench.h264" >/dev/null

mkdir "$work/out"
start=$(date +%s.%N)
if ! "$build/corvid" movie "$work/bench.img" --list continuous --index 0 --out "$work/out" --name bench \
    --rate "$rate" >"$work/ours.json" 2>"$work/ours.err"; then
  cat "$work/ours.err" >&2
  exit 1
fi
end=$(date +%s.%N)

peerStart=$(date +%s.%N)
ffmpeg -hide_banner -loglevel error -f h264 -i "$work/bench.h264" \
  -vf v360=input=dfisheye:output=flat:w=1920:h=960 -c:v mjpeg -f avi -y "$work/peer.avi"
peerEnd=$(date +%s.%N)
# The ceiling no export can pass: FFmpeg decoding the same access units to nothing.
decStart=$(date +%s.%N)
ffmpeg -hide_banner -loglevel error -threads 2 -f h264 -i "$work/bench.h264" -f null -
decEnd=$(date +%s.%N)

count() {
  ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 "$1"
}
peerFrames=$(count "$work/peer.avi")
oursFrames=0
for f in "$work"/out/bench_*.avi; do
  oursFrames=$((oursFrames + $(count "$f")))
done

python3 - "$work" "$start" "$end" "$oursFrames" "$peerStart" "$peerEnd" "$peerFrames" "$decStart" "$decEnd" <<'PY'
import glob, json, os, sys
work = sys.argv[1]
start, end, oursFrames = float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
peerStart, peerEnd, peerFrames = float(sys.argv[5]), float(sys.argv[6]), int(sys.argv[7])
decode = peerFrames / (float(sys.argv[9]) - float(sys.argv[8]))
result = json.load(open(os.path.join(work, "ours.json")))
files = result["files"]
oursBytes = sum(os.path.getsize(f) for f in files)
peerBytes = os.path.getsize(os.path.join(work, "peer.avi"))
ours = result["pictures"] / (end - start)
peer = peerFrames / (peerEnd - peerStart)
print("corvid movie (%s, frames %u..%u): %u pictures (%u in the AVI by ffprobe) 1920x960 MJPEG in %.2f s = %.2f pictures/s, "
      "%d file(s), %d bytes" % ("30コマ/秒", result["startFrame"], result["endFrame"], result["pictures"], oursFrames,
                                end - start, ours, len(files), oursBytes))
print("MOVIE_PPS %.3f" % ours)
print("ffmpeg decode -> v360 dfisheye->flat 1920x960 -> mjpeg avi: %d pictures in %.2f s = %.2f pictures/s, %d bytes"
      % (peerFrames, peerEnd - peerStart, peer, peerBytes))
print("ffmpeg decode only (the ceiling): %.2f pictures/s; ours %.0f%% of it, ffmpeg's chain %.0f%% of it"
      % (decode, 100 * ours / decode, 100 * peer / decode))
print("ratio ours / ffmpeg: %.2f" % (ours / peer))
PY

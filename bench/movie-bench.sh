#!/bin/sh
# Movie export of a 2560x1280 recording of 330 frames (30 per second, key picture every
# 30; texture, noise and motion at 14 Mbit/s, bench/export-bench.json) through
# the real `corvid movie` command at "30コマ/秒" (every frame), timed as a
# whole (card analysis, start-up, decode, view 1920x960, JPEG, AVI), in pictures per
# second; beside ffmpeg's chain on the same access units: decode -> v360
# dual-fisheye to flat 1920x960 -> MJPEG in AVI, and ffmpeg decoding them to nothing
# (the ceiling no export can pass). The three run in turn, round after round, so
# that all see the same machine load; the figures are the medians of the rounds,
# with the CPU time (user + system) each spent per picture beside them.
# Both files' sizes are printed too.
# Usage: bench/movie-bench.sh [BUILD_DIR] [ROUNDS]   (a Release build is the fair one)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/release}
rounds=${2:-3}
rate=30コマ/秒
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The recording both export benches use (bench/export-bench.json).
"$build/corvid-mkcard" "$here/export-bench.json" "$work/bench.img"
c++ -O2 -std=c++20 -I"$here/../src" "$here/extract-units.cpp" "$build/libcorvid_core.a" \
  $(pkg-config --libs libavcodec libavformat libavutil libswscale libavfilter libturbojpeg libsystemd) -lpthread -o "$work/extract-units"
"$work/extract-units" "$work/bench.img" "$work/bench.h264" >/dev/null

timed="python3 $here/timed.py"
count() {
  ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 "$1"
}
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
: >"$work/ours.t"; : >"$work/peer.t"; : >"$work/decode.t"
round=1
while [ "$round" -le "$rounds" ]; do
  rm -rf "$work/out"
  mkdir "$work/out"
  if ! $timed "$work/ours.t" "$build/corvid" movie "$work/bench.img" --list continuous --index 0 --out "$work/out" --name bench \
      --rate "$rate" >"$work/ours.json" 2>"$work/ours.err"; then
    cat "$work/ours.err" >&2
    exit 1
  fi
  $timed "$work/peer.t" ffmpeg -hide_banner -loglevel error -f h264 -i "$work/bench.h264" \
    -vf v360=input=dfisheye:output=flat:w=1920:h=960 -c:v mjpeg -f avi -y "$work/peer.avi"
  $timed "$work/decode.t" ffmpeg -hide_banner -loglevel error -threads 2 -f h264 -i "$work/bench.h264" -f null -
  round=$((round + 1))
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

peerFrames=$(count "$work/peer.avi")
oursFrames=0
for f in "$work"/out/bench_*.avi; do
  oursFrames=$((oursFrames + $(count "$f")))
done

python3 - "$work" "$oursFrames" "$peerFrames" "$rate" "$here" <<'PY'
import json, os, sys
work, oursFrames, peerFrames, rate = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
sys.path.insert(0, sys.argv[5])
from bench_rounds import print_rounds, print_ceiling_and_ratio
result = json.load(open(os.path.join(work, "ours.json")))
files = result["files"]
oursBytes = sum(os.path.getsize(f) for f in files)
peerBytes = os.path.getsize(os.path.join(work, "peer.avi"))
pictures = result["pictures"]
o, p, d = print_rounds(work, pictures, peerFrames)
print("corvid movie (%s, frames %u..%u): %u pictures (%u in the AVI by ffprobe) 1920x960 MJPEG, median %.2f pictures/s, "
      "%d file(s), %d bytes" % (rate, result["startFrame"], result["endFrame"], pictures, oursFrames, o, len(files),
                                oursBytes))
print("MOVIE_PPS %.3f" % o)
print("ffmpeg decode -> v360 dfisheye->flat 1920x960 -> mjpeg avi: %d pictures, median %.2f pictures/s, %d bytes"
      % (peerFrames, p, peerBytes))
print_ceiling_and_ratio(o, p, d)
PY

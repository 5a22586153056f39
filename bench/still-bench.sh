#!/bin/sh
# Still conversion of a series from a 2560x1280 recording of 330 frames (30 per second,
# key picture every 30; bench/export-bench.json) through the real `corvid still`
# command, timed as a whole (card analysis, start-up, decode, view 1920x960, JPEG
# files), in pictures per second; beside ffmpeg's chain on the same access units:
# decode -> v360 dual-fisheye to flat 1920x960 -> one MJPEG file per picture, and
# ffmpeg decoding them to nothing (the ceiling no export can pass). The three run
# in turn, round after round, so that all see the same machine load; the figures
# are the medians of the rounds, with the CPU time (user + system) each spent per
# picture beside them.
# Usage: bench/still-bench.sh [BUILD_DIR] [ROUNDS] [RATE]   (a Release build is the fair one)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/release}
rounds=${2:-3}
rate=${3:-30コマ/秒}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The recording both export benches use (bench/export-bench.json).
"$build/corvid-mkcard" "$here/export-bench.json" "$work/bench.img"
c++ -O2 -std=c++20 -I"$here/../src" "$here/extract-units.cpp" "$build/libcorvid_core.a" \
  $(pkg-config --libs libavcodec libavformat libavutil libswscale libavfilter libturbojpeg libsystemd) -lpthread -o "$work/extract-units"
"$work/extract-units" "$work/bench.img" "$work/bench.h264" >/dev/null

timed="python3 $here/timed.py"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
: >"$work/ours.t"; : >"$work/peer.t"; : >"$work/decode.t"
round=1
while [ "$round" -le "$rounds" ]; do
  rm -rf "$work/out" "$work/peer"
  mkdir "$work/out" "$work/peer"
  # 11 seconds of a 30 fps recording: at 30 per second, every frame.
  if ! $timed "$work/ours.t" "$build/corvid" still "$work/bench.img" --list continuous --index 0 --out "$work/out" --from 0 --seconds 11 \
      --rate "$rate" >"$work/ours.json" 2>"$work/ours.err"; then
    cat "$work/ours.err" >&2
    exit 1
  fi
  $timed "$work/peer.t" ffmpeg -hide_banner -loglevel error -f h264 -i "$work/bench.h264" \
    -vf v360=input=dfisheye:output=flat:w=1920:h=960 -c:v mjpeg -f image2 "$work/peer/%04d.jpg"
  $timed "$work/decode.t" ffmpeg -hide_banner -loglevel error -threads 2 -f h264 -i "$work/bench.h264" -f null -
  round=$((round + 1))
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$work" "$rate" "$here" <<'PY'
import glob, json, os, sys
work, rate = sys.argv[1], sys.argv[2]
sys.path.insert(0, sys.argv[3])
from bench_rounds import print_rounds, print_ceiling_and_ratio
files = json.load(open(os.path.join(work, "ours.json")))["files"]
peerFiles = glob.glob(os.path.join(work, "peer", "*.jpg"))
o, p, d = print_rounds(work, len(files), len(peerFiles))
oursBytes = sum(os.path.getsize(f) for f in files)
peerBytes = sum(os.path.getsize(f) for f in peerFiles)
print("corvid still (%s): %d pictures 1920x960 JPEG, median %.2f pictures/s, %d bytes in all" % (rate, len(files), o, oursBytes))
print("STILL_PPS %.3f" % o)
print("ffmpeg decode -> v360 dfisheye->flat 1920x960 -> mjpeg files: %d pictures, median %.2f pictures/s, %d bytes in all"
      % (len(peerFiles), p, peerBytes))
print_ceiling_and_ratio(o, p, d)
PY

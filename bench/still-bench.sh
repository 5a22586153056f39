#!/bin/sh
# Still conversion of a series from a 2560x1280 recording of 330 frames (30 per second,
# key picture every 30; bench/export-bench.json) through the real `corvid still`
# command, timed as a whole (card analysis, start-up, decode, view 1920x960, JPEG
# files), in pictures per second; beside ffmpeg's chain on the same access units:
# decode -> v360 dual-fisheye to flat 1920x960 -> one MJPEG file per picture, and
# ffmpeg decoding them to nothing (the ceiling no export can pass). The three run
# in turn, round after round, so that all see the same machine load; the figures
# are the medians of the rounds.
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

now() { date +%s.%N; }
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
: >"$work/rounds"
round=1
while [ "$round" -le "$rounds" ]; do
  rm -rf "$work/out" "$work/peer"
  mkdir "$work/out" "$work/peer"
  # 11 seconds of a 30 fps recording: at 30 per second, every frame.
  start=$(now)
  if ! "$build/corvid" still "$work/bench.img" --list continuous --index 0 --out "$work/out" --from 0 --seconds 11 \
      --rate "$rate" >"$work/ours.json" 2>"$work/ours.err"; then
    cat "$work/ours.err" >&2
    exit 1
  fi
  end=$(now)
  peerStart=$(now)
  ffmpeg -hide_banner -loglevel error -f h264 -i "$work/bench.h264" \
    -vf v360=input=dfisheye:output=flat:w=1920:h=960 -c:v mjpeg -f image2 "$work/peer/%04d.jpg"
  peerEnd=$(now)
  decStart=$(now)
  ffmpeg -hide_banner -loglevel error -threads 2 -f h264 -i "$work/bench.h264" -f null -
  decEnd=$(now)
  echo "$start $end $peerStart $peerEnd $decStart $decEnd" >>"$work/rounds"
  round=$((round + 1))
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$work" "$rate" <<'PY'
import glob, json, os, statistics, sys
work, rate = sys.argv[1], sys.argv[2]
files = json.load(open(os.path.join(work, "ours.json")))["files"]
peerFiles = glob.glob(os.path.join(work, "peer", "*.jpg"))
pictures, peerPictures = len(files), len(peerFiles)
ours, peer, decode = [], [], []
for n, line in enumerate(open(os.path.join(work, "rounds")), 1):
    t = [float(v) for v in line.split()]
    ours.append(pictures / (t[1] - t[0]))
    peer.append(peerPictures / (t[3] - t[2]))
    decode.append(peerPictures / (t[5] - t[4]))
    print("round %d: ours %.2f, ffmpeg's chain %.2f, ffmpeg decode only %.2f pictures/s" % (n, ours[-1], peer[-1], decode[-1]))
o, p, d = statistics.median(ours), statistics.median(peer), statistics.median(decode)
oursBytes = sum(os.path.getsize(f) for f in files)
peerBytes = sum(os.path.getsize(f) for f in peerFiles)
print("corvid still (%s): %d pictures 1920x960 JPEG, median %.2f pictures/s, %d bytes in all" % (rate, pictures, o, oursBytes))
print("STILL_PPS %.3f" % o)
print("ffmpeg decode -> v360 dfisheye->flat 1920x960 -> mjpeg files: %d pictures, median %.2f pictures/s, %d bytes in all"
      % (peerPictures, p, peerBytes))
print("ffmpeg decode only (the ceiling): median %.2f pictures/s; ours %.0f%% of it, ffmpeg's chain %.0f%% of it"
      % (d, 100 * o / d, 100 * p / d))
print("ratio ours / ffmpeg: %.2f" % (o / p))
PY

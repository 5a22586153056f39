#!/bin/sh
# Sequential decode + BGR24 of a 2560x1280 recording of 330 frames (key picture every
# 30) through the viewer session, beside ffmpeg decoding the same access units with
# two threads to bgr24; and the median of 50 random seeks.
# Usage: bench/decode-bench.sh [BUILD_DIR]   (a Release build is the fair one)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/bench.json" <<'JSON'
{"model": 30, "continuous": {"recordings": [
  {"start": "2024-05-01 10:00:00", "segments": [110, 110, 110], "rate": 30, "keyInterval": 30,
   "resolution": 21, "sound": false}]}}
JSON
"$build/corvid-mkcard" "$work/bench.json" "$work/bench.img"
c++ -O2 -std=c++20 -I"$here/../src" "$here/decode-bench.cpp" "$build/libcorvid_core.a" \
  $(pkg-config --libs libavcodec libavformat libavutil libswscale libavfilter libturbojpeg libsystemd) -lpthread -o "$work/decode-bench"
"$work/decode-bench" "$work/bench.img" "$work/bench.h264" | tee "$work/session.txt"
ffmpeg -hide_banner -loglevel error -threads 2 -f h264 -i "$work/bench.h264" -pix_fmt bgr24 -f null - -benchmark \
  2> "$work/ffmpeg.txt" || true
start=$(date +%s.%N)
ffmpeg -hide_banner -loglevel error -threads 2 -f h264 -i "$work/bench.h264" -pix_fmt bgr24 -f null -
end=$(date +%s.%N)
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 \
  -f h264 "$work/bench.h264")
python3 - "$frames" "$start" "$end" "$work/session.txt" <<'PY'
import sys
frames, start, end = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
peer = frames / (end - start)
ours = [float(l.split()[1]) for l in open(sys.argv[4]) if l.startswith("SESSION_FPS")][0]
print("ffmpeg -threads 2 decode+bgr24: %d frames, %.1f fps" % (frames, peer))
print("ratio session / ffmpeg: %.2f" % (ours / peer))
PY

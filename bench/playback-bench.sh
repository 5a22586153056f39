#!/bin/sh
# Playback of the demo card's first continuous recording (2560x1280, 30 frames per
# second, sound) at x1:
#  1. the player alone (bench/playback-bench.cpp): pictures per second, sound ticks
#     and lost ticks, A/V offset, step-back latency;
#  2. the whole viewer (corvid-mono --play --stats under Xvfb, or offscreen without
#     it): pictures painted per second, paint time, the same sound figures;
#     Both print the CPU time (user + system) per picture as well: wall-clock figures
#     move with whatever else the machine runs, CPU time much less.
#  3. the decode-only reference beside it: ffmpeg decoding the same access units to
#     nothing, as fast as it can (the ceiling) and at the recording's own rate (-re).
# The sound goes to SDL's dummy driver unless SDL_AUDIODRIVER says otherwise.
# Usage: bench/playback-bench.sh [BUILD_DIR] [SECONDS]   (a Release build is the fair one)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/release}
seconds=${2:-30}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
card="$here/../build/demo-card.img"
if [ ! -f "$card" ] || [ "$here/../demo/demo-card.json" -nt "$card" ]; then
  "$build/corvid-mkcard" "$here/../demo/demo-card.json" "$work/demo.img"
  card="$work/demo.img"
fi
libs="$(pkg-config --libs libavcodec libavformat libavutil libswscale libavfilter libturbojpeg libsystemd sdl2 freetype2 fontconfig) -lpthread"
c++ -O2 -std=c++20 -I"$here/../src" -I"$here" "$here/playback-bench.cpp" "$build/libcorvid_render.a" \
  "$build/libcorvid_core.a" $libs $(pkg-config --libs epoxy egl) -o "$work/playback-bench"
c++ -O2 -std=c++20 -I"$here/../src" "$here/extract-units.cpp" "$build/libcorvid_core.a" $libs \
  -o "$work/extract-units"

echo "== the player alone, $seconds s at x1"
"$work/playback-bench" "$card" "$seconds"

echo "== the viewer (corvid-mono --play --stats), $seconds s at x1"
mkdir -p "$work/config/Orvane/Corvid Mono" "$work/runtime"
chmod 700 "$work/runtime"
printf '[SVol]\t58\n[Mute]\t0\n' >"$work/config/Orvane/Corvid Mono/pcsw.ini"
run_viewer() {
  stats=$1
  shift
  XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" HOME="$work" \
    "$@" "$build/corvid-mono" "$card" --list continuous --index 0 --play --stats "$work/$stats" \
    >"$work/viewer.log" 2>&1 &
  pid=$!
  # The viewer's CPU time from 5 s on (after loading the card) to the end.
  sleep 5
  viewer=$(pgrep -f "^$build/corvid-mono $card" | head -1 || true)
  cpu0=$(viewer_cpu "$viewer")
  sleep $((seconds - 2))
  cpu1=$(viewer_cpu "$viewer")
  echo "$cpu0 $cpu1 $((seconds - 2))" >"$work/$stats.cpu"
  # The viewer itself ends on SIGTERM and writes its figures (xvfb-run would take
  # the display away first).
  if [ -n "$viewer" ]; then kill -TERM "$viewer" 2>/dev/null || true; fi
  wait "$pid" || true
}
# user + system CPU seconds of a process (0 when it is gone).
viewer_cpu() {
  if [ -n "$1" ] && [ -r "/proc/$1/stat" ]; then
    awk -v hz="$(getconf CLK_TCK)" '{ sub(/.*\) /, ""); print ($12 + $13) / hz }' "/proc/$1/stat"
  else
    echo 0
  fi
}
if command -v xvfb-run >/dev/null 2>&1; then
  platform="Xvfb"
  run_viewer s.json xvfb-run -a -s "-screen 0 1280x1024x24"
else
  platform="offscreen"
  QT_QPA_PLATFORM=offscreen run_viewer s.json env
fi
summary() {
python3 - "$work/$1" "$platform" "$work/$1.cpu" "$2" <<'PY'
import json, sys
s = json.load(open(sys.argv[1]))
cpu0, cpu1, span = (float(x) for x in open(sys.argv[3]).read().split())
secs = max(s["seconds"], 1e-9)
print("-- %s" % sys.argv[4])
print("viewer on %s: played %.1f s, %d pictures painted = %.2f per second (goal >= 29.5), %d decoded, "
      "sound ticks %d, lost %d (goal 0)" % (sys.argv[2], s["seconds"], s["framesShown"], s["framesShown"] / secs,
                                          s["picturesDecoded"], s["ticks"], s["ticksLost"]))
print("A/V offset median %.1f ms, p95 %.1f ms (goal <= 33); paint mean %.1f ms, worst %.1f ms"
      % (s["avOffsetMedianMs"], s["avOffsetP95Ms"], s["paintMeanMs"], s["paintWorstMs"]))
rate = s["framesShown"] / secs
print("viewer CPU while playing (%.0f s from 5 s on): %.2f s user+system = %.0f%% of one core = %.2f ms per painted picture"
      % (span, cpu1 - cpu0, (cpu1 - cpu0) * 100 / span, (cpu1 - cpu0) * 1000 / max(rate * span, 1e-9)))
if s["ticks"]:
    # The picture follows the sound the device has played: a device whose clock runs
    # slow (SDL's dummy and disk drivers sleep a little past every buffer) slows the
    # pictures with it. Pictures per second of sound played takes that out.
    print("the sound device played %.2f frames of sound per second of wall clock (a real device: 30); "
          "pictures painted per second of sound played: %.2f" % (s["ticks"] / secs, 30.0 * s["framesShown"] / s["ticks"]))
print("VIEWER_PPS %.3f" % rate)
PY
}
summary s.json "with sound through SDL's $SDL_AUDIODRIVER driver"
# The same without an audio device: the player's own timer paces the pictures.
echo "== the viewer without an audio device (paced by its timer), $seconds s at x1"
if [ "$platform" = "Xvfb" ]; then
  SDL_AUDIODRIVER=corvid-bench-none run_viewer s-timer.json xvfb-run -a -s "-screen 0 1280x1024x24"
else
  SDL_AUDIODRIVER=corvid-bench-none QT_QPA_PLATFORM=offscreen run_viewer s-timer.json env
fi
summary s-timer.json "without an audio device"

echo "== decode-only reference: ffmpeg on the same access units"
"$work/extract-units" "$card" "$work/units.h264" >/dev/null
t0=$(date +%s.%N)
ffmpeg -hide_banner -loglevel error -threads 2 -f h264 -i "$work/units.h264" -f null - 
t1=$(date +%s.%N)
n=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 -f h264 "$work/units.h264")
python3 -c "import sys; n=int(sys.argv[1]); d=float(sys.argv[3])-float(sys.argv[2]); print('ffmpeg decode to null, as fast as it can: %d pictures in %.2f s = %.1f pictures/s' % (n, d, n/d))" "$n" "$t0" "$t1"
/usr/bin/time -f "%e %U %S" -o "$work/re-time" \
  ffmpeg -hide_banner -loglevel error -re -r 30 -f h264 -i "$work/units.h264" -t "$seconds" -f null -
python3 -c "import sys; e,u,s=(float(x) for x in open(sys.argv[1]).read().split()); n=float(sys.argv[2])*30
print('ffmpeg -re (the recording\'s own rate) decode to null: %.1f s wall, %.2f s user + %.2f s system CPU = %.2f ms per picture' % (e,u,s,(u+s)*1000/n))" "$work/re-time" "$seconds"

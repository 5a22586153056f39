#!/bin/sh
# Backup copy throughput: `corvid backup --all` of a card image holding about
# 1.1 GiB of recordings, beside `cp` of a file of the same size on the same disk,
# both measured in this run with their sources in the page cache and a `sync` of
# the destination inside the timing.
# Usage: bench/backup-bench.sh [BUILD_DIR] [SEGMENTS]   (300 frames, ~73 MB each)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
segments=${2:-16}
work=$(mktemp -d "${TMPDIR:-/var/tmp}/backup-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$segments" > "$work/bench.json" <<'PY'
import json, sys
n = int(sys.argv[1])
rec = {"start": "2024-05-01 09:00:00", "segments": [300] * n, "rate": 1, "keyInterval": 1,
       "pictureCycle": 10, "resolution": 21, "sound": True, "sampleRate": 48000}
json.dump({"comment": "backup benchmark card", "cardId": "BENCH-CARD", "deviceId": "K22-BENCH",
           "header": {"historyInterval": 0}, "continuous": {"recordings": [rec]}}, sys.stdout)
PY
"$build/corvid-mkcard" "$work/bench.json" "$work/card.img"

now() { date +%s.%N; }
mbps() { echo "scale=1; $1 / 1048576 / ($3 - $2)" | bc; }

# Warm-up run: brings the card's recordings into the page cache.
mkdir "$work/warm" "$work/out" "$work/cp"
"$build/corvid" backup "$work/card.img" --out "$work/warm" --all > /dev/null
bytes=$(cat "$work"/warm/*/*.bak | wc -c)
files=$(ls "$work"/warm/*/*.bak | wc -l)
# The peer's source: the same number of bytes, also cached.
cat "$work"/warm/*/*.bak > "$work/peer.bin"
rm -rf "$work/warm"
cat "$work/peer.bin" > /dev/null
sync

# Three rounds, ours and the peer alternating, as the disk's speed varies with
# other load; each figure is printed and the medians compared.
rounds=${ROUNDS:-3}
ours_all=""; peer_all=""
i=1
while [ "$i" -le "$rounds" ]; do
  rm -rf "$work/out" "$work/cp"; mkdir "$work/out" "$work/cp"; sync
  start=$(now)
  "$build/corvid" backup "$work/card.img" --out "$work/out" --all > /dev/null
  sync -f "$work/out"
  end=$(now)
  ours=$(mbps "$bytes" "$start" "$end")
  rm -rf "$work/out"; sync
  start=$(now)
  cp "$work/peer.bin" "$work/cp/copy.bin"
  sync -f "$work/cp"
  end=$(now)
  peer=$(mbps "$bytes" "$start" "$end")
  echo "round $i: corvid backup $ours MB/s, cp $peer MB/s"
  ours_all="$ours_all $ours"; peer_all="$peer_all $peer"
  i=$((i + 1))
done
median() { echo "$@" | tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ours=$(median $ours_all)
peer=$(median $peer_all)

echo "bytes copied: $bytes in $files backup files"
echo "corvid backup (median): $ours MB/s"
echo "cp (median):            $peer MB/s"
echo "ratio:         $(echo "scale=2; $ours / $peer" | bc)"

#!/bin/sh
# Builds a card image with many recordings (default 600 continuous, 600 event,
# 200 history) and prints the wall time of `corvid list`, the sectors it read and
# its read calls, beside the card's total sectors (what a tool reading the whole
# card would read), and the time those reads take on a plain SD card (1 ms per
# read call + 20 MB/s): on an image in the page cache the wall time hides the
# count of reads, which is what a user waits for on a real card.
# Usage: bench/list-bench.sh [BUILD_DIR] [CONTINUOUS EVENT HISTORY]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
shift 2>/dev/null || true
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/list-bench-scenario.py" "$@" > "$work/bench.json"
start=$(date +%s.%N)
"$build/corvid-mkcard" "$work/bench.json" "$work/bench.img"
built=$(date +%s.%N)
echo "card built in $(echo "$built - $start" | bc) s"
"$build/corvid" list "$work/bench.img" --json > "$work/list.json"   # warm the page cache
start=$(date +%s.%N)
"$build/corvid" list "$work/bench.img" --json --stats --read-cost 1,20 > "$work/list.json" 2> "$work/stats.txt"
end=$(date +%s.%N)
python3 - "$work/list.json" <<'PY'
import json, sys
j = json.load(open(sys.argv[1]))
print("listed: %d continuous, %d event, %d history" % (len(j["continuous"]), len(j["event"]), len(j["history"])))
PY
echo "corvid list wall time: $(echo "$end - $start" | bc) s"
cat "$work/stats.txt"
total=$(stat -c %s "$work/bench.img")
echo "card total sectors: $((total / 512))"

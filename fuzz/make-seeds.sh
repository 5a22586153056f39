#!/usr/bin/env bash
# Regenerates the seed corpora fuzz/corpus/<target>/ from the scenarios in
# fuzz/scenarios/: each scenario is built into a card image with corvid-mkcard
# and cut into seeds by corvid-fuzz-seeds (both from a CORVID_FUZZ build).
#   fuzz/make-seeds.sh [BUILD_DIR]      (default: build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD="${1:-build-fuzz}"
MKCARD="$BUILD/corvid-mkcard"
SEEDS="$BUILD/corvid-fuzz-seeds"
for tool in "$MKCARD" "$SEEDS"; do
  [ -x "$tool" ] || { echo "missing $tool: build the corvid_fuzz target first (see bench/fuzz.sh)" >&2; exit 1; }
done
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
for t in header_load card_analysis backup_analysis frame_decode history_stream; do
  mkdir -p "fuzz/corpus/$t"
  rm -f "fuzz/corpus/$t"/seed-*
done
for scenario in fuzz/scenarios/*.json; do
  name="$(basename "$scenario" .json)"
  "$MKCARD" "$scenario" "$WORK/$name.img"
  mkdir -p "$WORK/$name"
  "$SEEDS" "$WORK/$name.img" "$WORK/$name"
  cp "$WORK/$name/header_load" "fuzz/corpus/header_load/seed-$name"
  for t in card_analysis frame_decode history_stream; do
    cp "$WORK/$name/card" "fuzz/corpus/$t/seed-$name"
  done
  cp "$WORK/$name/backup1" "fuzz/corpus/backup_analysis/seed-$name-one"
  cp "$WORK/$name/backup2" "fuzz/corpus/backup_analysis/seed-$name-two"
  rm -f "$WORK/$name.img"
done
du -b fuzz/corpus/*/seed-* | sort -n | tail -3

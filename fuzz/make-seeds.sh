#!/usr/bin/env bash
# Regenerates the seed corpora fuzz/corpus/<target>/ from the scenarios in
# fuzz/scenarios/: each scenario is built into a card image with corvid-mkcard
# and cut into seeds by corvid-fuzz-seeds (both from a CORVID_FUZZ build).
#   fuzz/make-seeds.sh [BUILD_DIR]      (default: build-fuzz; needs mtools)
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
# The recorder's config files in partition 1 (sector 63) for the fat_read seeds, put
# there with mtools: short names in both cases, long names, an empty file, and a file
# of two clusters split around another file.
put_config_files() {
  local fat="$1@@$((63 * 512))" f="$WORK/files"
  mkdir -p "$f"
  printf '[INFO]\r\nVER=DADI_AC_0102\r\n' >"$f/version.ini"
  printf '[INFO]\nGPS=G2.5\n' >"$f/Version2.Ini"
  printf '[SET]\nLOCALTIME=2031.02.03;04:05:06' >"$f/time.ini"
  printf 'CARPULSETYPE=3\r\n' >"$f/carpulsetype.ini"
  : >"$f/selfadj.ini"
  head -c 8192 /dev/zero >"$f/a.bin"
  head -c 8192 /dev/zero >"$f/b.bin"
  head -c 10000 /dev/zero | tr '\0' 'v' >"$f/version3.ini"
  export MTOOLS_SKIP_CHECK=1
  mmd -i "$fat" ::config
  mcopy -i "$fat" "$f/version.ini" "$f/Version2.Ini" "$f/time.ini" "$f/carpulsetype.ini" "$f/selfadj.ini" \
    "$f/a.bin" "$f/b.bin" ::config/
  mdel -i "$fat" ::config/a.bin
  mcopy -i "$fat" "$f/version3.ini" ::config/
  mcopy -i "$fat" "$f/version.ini" ::ROOT.TXT
}
for t in header_load card_analysis backup_analysis frame_decode history_stream fat_read; do
  mkdir -p "fuzz/corpus/$t"
  rm -f "fuzz/corpus/$t"/seed-*
done
for scenario in fuzz/scenarios/*.json; do
  name="$(basename "$scenario" .json)"
  "$MKCARD" "$scenario" "$WORK/$name.img"
  put_config_files "$WORK/$name.img"
  mkdir -p "$WORK/$name"
  "$SEEDS" "$WORK/$name.img" "$WORK/$name"
  cp "$WORK/$name/header_load" "fuzz/corpus/header_load/seed-$name"
  cp "$WORK/$name/fat_read" "fuzz/corpus/fat_read/seed-$name"
  for t in card_analysis frame_decode history_stream; do
    cp "$WORK/$name/card" "fuzz/corpus/$t/seed-$name"
  done
  cp "$WORK/$name/backup1" "fuzz/corpus/backup_analysis/seed-$name-one"
  cp "$WORK/$name/backup2" "fuzz/corpus/backup_analysis/seed-$name-two"
  rm -f "$WORK/$name.img"
done
du -b fuzz/corpus/*/seed-* | sort -n | tail -3

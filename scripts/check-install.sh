#!/usr/bin/env bash
# Installs a build into a scratch prefix and checks the files, then packs the .deb
# with CPack and runs lintian on it: a lintian error fails the check.
#   scripts/check-install.sh BUILD_DIR
set -euo pipefail
build="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/usr" >/dev/null
missing=0
for f in bin/corvid-mono bin/corvid bin/corvid-mkcard \
         share/applications/corvid-mono.desktop \
         share/icons/hicolor/scalable/apps/corvid-mono.svg \
         share/icons/hicolor/256x256/apps/corvid-mono.png \
         share/metainfo/org.corvidmono.CorvidMono.metainfo.xml \
         share/man/man1/corvid.1.gz share/man/man1/corvid-mono.1.gz share/man/man1/corvid-mkcard.1.gz \
         share/doc/corvid-mono/copyright share/doc/corvid-mono/changelog.gz; do
  if [ ! -s "$scratch/usr/$f" ]; then echo "install: missing $f" >&2; missing=1; fi
done
for f in corvid-mono corvid corvid-mkcard; do
  [ -x "$scratch/usr/bin/$f" ] || { echo "install: $f is not executable" >&2; missing=1; }
done
# The PNG icon is 256 pixels square, as its folder says.
size="$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 \
        "$scratch/usr/share/icons/hicolor/256x256/apps/corvid-mono.png")"
[ "$size" = "256,256" ] || { echo "install: the PNG icon is $size, not 256,256" >&2; missing=1; }
grep -qx 'Categories=AudioVideo;Video;Player;' "$scratch/usr/share/applications/corvid-mono.desktop" ||
  { echo "install: desktop entry categories" >&2; missing=1; }
"$scratch/usr/bin/corvid" --help >/dev/null
appstreamcli validate --no-net "$scratch/usr/share/metainfo/org.corvidmono.CorvidMono.metainfo.xml"
[ "$missing" = 0 ] || exit 1
echo "install: all files in place"

(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls -t "$build"/corvid-mono_*.deb | head -n 1)"
echo "package: $deb"
dpkg-deb -f "$deb" Depends
# --fail-on error: warnings are shown, errors fail the run.
lintian --fail-on error --tag-display-limit 0 "$deb"
echo "lintian: no errors"

#!/usr/bin/env bash
# Installs what is needed, builds, writes the demo card once and shows it.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

BIN=build/release
CARD=build/demo-card.img
if [ ! -f "$CARD" ] || [ demo/demo-card.json -nt "$CARD" ] || [ "$BIN/corvid-mkcard" -nt "$CARD" ]; then
  echo "Writing the demo card $CARD ..."
  "$BIN/corvid-mkcard" demo/demo-card.json "$CARD.tmp"
  mv "$CARD.tmp" "$CARD"
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  # The map's browser cannot start its sandbox as root.
  if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
  exec "$BIN/corvid-mono" "$CARD"
fi
echo "No display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so the viewer cannot open."
echo "The demo card's recordings, as 'corvid list $CARD' prints them:"
echo
"$BIN/corvid" list "$CARD"

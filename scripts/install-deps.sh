#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing and running Corvid Mono needs.
# Idempotent: packages already present are left alone, and apt is only asked when one is missing.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config git clang libclang-rt-14-dev lld nlohmann-json3-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # Qt 6
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libqt6openglwidgets6 qt6-webengine-dev
  qt6-webengine-dev-tools qt6-svg-dev libqt6printsupport6 qt6-qpa-plugins qt6-l10n-tools
  # FFmpeg libraries
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libavfilter-dev
  # JPEG stills and movie pictures (TurboJPEG)
  libturbojpeg0-dev
  # the map view: Leaflet (bundled into the program at build time) and the web channel
  libjs-leaflet qt6-webchannel-dev
  # OpenGL, EGL, GBM
  libepoxy-dev libegl-dev libgbm-dev libgl-dev libegl1-mesa libegl-mesa0 libgl1-mesa-dri mesa-utils
  # sound, devices
  libsdl2-dev libudev-dev
  # card access for desktop users and card events: udisks2 over the system bus (sd-bus),
  # and the system services its tests start (bus, udev, polkit)
  libsystemd-dev udisks2 dbus polkitd udev
  # fonts and display for GUI tests
  fonts-noto-cjk xvfb xauth
  # independent tools used by the tests
  ffmpeg dosfstools mtools fdisk libjpeg-turbo-progs util-linux
  # subtitle text of movie exports (FreeType stroker, fontconfig), KML checks
  libfreetype-dev libfontconfig-dev libxml2-utils
  # an independent PDF reader for the print tests (pdfinfo, pdftoppm)
  poppler-utils
  # an independent KML reader for the KML export tests (ogrinfo)
  gdal-bin
  # an independent GPX reader for the `corvid samples` tests
  gpsbabel
  # installing and packaging: metainfo validation, .deb dependencies and checks
  appstream dpkg-dev lintian
)

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
set -euo pipefail
pkgs=(cmake python3 ninja-build g++ clang lld libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev libpng-dev
      libjpeg62-turbo-dev libboost-regex-dev bison unicode-data locales tzdata libpixman-1-dev
      adwaita-icon-theme imagemagick-6-doc pkg-config libfreetype-dev libfontconfig-dev fonts-dejavu-core
      fonts-wqy-zenhei imagemagick manpages-ja sox alsa-utils sound-icons libsamplerate0-dev libfftw3-dev
      rubberband-cli libsdl2-dev xvfb xclip libimgui-dev icoutils libx11-dev libxext-dev libxinerama-dev libxrandr-dev x11-utils libvorbis-dev vorbis-tools
      sound-theme-freedesktop libfluidsynth-dev fluid-soundfont-gm openttd-openmsx midicsv libavformat-dev
      libavcodec-dev libswscale-dev ffmpeg xdotool fluidsynth x11-xkb-utils xkb-data xserver-xephyr
      x11-xserver-utils twm x11-apps e2fsprogs pulseaudio bubblewrap make libseccomp-dev openbox)
[ "${WYFR_EXTRA_PKGS:-}" ] && pkgs+=(${WYFR_EXTRA_PKGS})
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" != 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
# ccache is optional: it only speeds up rebuilds.
command -v ccache >/dev/null 2>&1 || { [ "$(id -u)" = 0 ] && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ccache >/dev/null 2>&1 || true; }

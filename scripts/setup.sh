#!/bin/sh
# Installs, on Debian, what building and running need; with --tests, also
# what the tests need. Installs only what is missing.
set -eu
pkgs="build-essential cmake pkg-config libx11-dev libxft-dev libfontconfig-dev libjpeg-dev libpng-dev
      fonts-dejavu-core xdg-utils libglib2.0-0 librsvg2-bin"
if [ "${1:-}" = "--tests" ]; then
  pkgs="$pkgs libgtest-dev python3 xvfb xauth openbox xdotool wmctrl x11-utils x11-xserver-utils imagemagick
        binutils dpkg-dev file desktop-file-utils appstream lintian man-db valgrind clang libclang-rt-dev wine64
        libglib2.0-bin libxfixes-dev python3-xdg python3-gi gir1.2-glib-2.0 systemd"
fi
missing=""
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
fi

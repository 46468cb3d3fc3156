#!/bin/sh
# Installs, on Debian, what building and running need. Installs only what is
# missing.
#   --tests     also what the tests need
#   --windows   also what the Windows cross builds need: mingw-w64 for both
#               architectures, wine for both (32-bit wine comes with the i386
#               architecture, added when dpkg has not got it), and
#               libjpeg-turbo's Debian source (a deb-src entry is added when
#               apt has none) fetched into build-win-src/
set -eu
cd "$(dirname "$0")/.."
tests="" windows=""
for arg in "$@"; do
  case "$arg" in
    --tests) tests=1 ;;
    --windows) windows=1 ;;
    *) echo "usage: $0 [--tests] [--windows]" >&2; exit 2 ;;
  esac
done
pkgs="build-essential cmake pkg-config libx11-dev libxft-dev libfontconfig-dev libx11-xcb-dev libxcb-randr0-dev libxcb-xinerama0-dev libxfixes-dev libxres-dev libjpeg-dev libpng-dev
      nlohmann-json3-dev fonts-dejavu-core xdg-utils libglib2.0-0 libglib2.0-dev librsvg2-bin
      libwayland-dev wayland-protocols libfreetype-dev"
if [ -n "$tests" ]; then
  pkgs="$pkgs libgtest-dev python3 xvfb xserver-xephyr xauth openbox xfwm4 xdotool wmctrl x11-utils x11-xserver-utils imagemagick
        binutils dpkg-dev file desktop-file-utils appstream lintian man-db valgrind clang libclang-rt-dev wine64
        libglib2.0-bin python3-xdg python3-gi gir1.2-glib-2.0 systemd dex strace
        trayer dbus-daemon iproute2 procps bash-completion sway grim weston xwayland"
fi
if [ -n "$windows" ]; then
  pkgs="$pkgs g++-mingw-w64-i686 g++-mingw-w64-x86-64 mingw-w64-tools dpkg-dev wine64 wine32:i386"
fi
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
# One question to dpkg for all of them, so that a machine that has
# everything is done in a moment. A name without an architecture is the
# machine's own (or one for all architectures).
missing=$(dpkg-query -W -f='${binary:Package} ${db:Status-Abbrev}\n' $pkgs 2>/dev/null |
  awk -v want="$pkgs" -v arch="$(dpkg --print-architecture)" '
    $2 == "ii" { have[$1] = 1 }
    END {
      n = split(want, w, /[ \t\n]+/)
      for (i = 1; i <= n; i++)
        if (w[i] != "" && !(w[i] in have) && !((w[i] ":" arch) in have)) printf " %s", w[i]
    }')
fresh_index=""
if [ -n "$windows" ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "setup: adding the i386 architecture, for 32-bit wine (dpkg --add-architecture i386)"
  $sudo dpkg --add-architecture i386
  fresh_index=1
fi
# apt-get source needs the source index.
if [ -n "$windows" ] && ! grep -qs "deb-src" /etc/apt/sources.list /etc/apt/sources.list.d/*; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      $sudo tee /etc/apt/sources.list.d/vornhale-deb-src.sources >/dev/null
  else
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      $sudo tee /etc/apt/sources.list.d/vornhale-deb-src.list >/dev/null
  fi
  fresh_index=1
fi
if [ -n "$missing" ] || [ -n "$fresh_index" ]; then
  $sudo apt-get update -qq
  if [ -n "$missing" ]; then
    echo "setup: installing$missing"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
  fi
fi
# libjpeg-turbo's source, fetched once for both Windows builds.
if [ -n "$windows" ] && ! ls -d build-win-src/libjpeg-turbo-*/ >/dev/null 2>&1; then
  mkdir -p build-win-src
  (cd build-win-src && apt-get source -qq libjpeg-turbo)
fi
# 32-bit wine needs a kernel that runs 32-bit programs; some virtual
# machines run none.
if [ -n "$windows" ] && ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
  echo "setup: this machine cannot run 32-bit programs: the 32-bit Windows build's tests under wine will be skipped"
fi

#!/bin/sh
# Cross-builds the Windows program with mingw-w64:
#   scripts/build-windows.sh i686     the 32-bit release build: build-win-i686/Vornhale.exe
#   scripts/build-windows.sh x86_64   the 64-bit build (VORNHALE_TESTS=ON: with the tests run under wine64)
# libjpeg is built from Debian's own libjpeg-turbo source package.
set -eu
arch=${1:-i686}
case "$arch" in
  i686) pkg=g++-mingw-w64-i686 ;;
  x86_64) pkg=g++-mingw-w64-x86-64 ;;
  *) echo "usage: $0 i686|x86_64" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-win-$arch
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

scripts/setup.sh
missing=""
for p in $pkg mingw-w64-tools dpkg-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
# apt-get source needs the source index.
if ! grep -qs "deb-src" /etc/apt/sources.list /etc/apt/sources.list.d/*; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      $sudo tee /etc/apt/sources.list.d/vornhale-deb-src.sources >/dev/null
  else
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      $sudo tee /etc/apt/sources.list.d/vornhale-deb-src.list >/dev/null
  fi
  fresh_index=1
fi
if [ -n "$missing" ] || [ -n "${fresh_index:-}" ]; then
  $sudo apt-get update -qq
  [ -z "$missing" ] || DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
fi

# libjpeg-turbo's source, fetched once for both builds.
src=$root/build-win-src
if ! ls -d "$src"/libjpeg-turbo-*/ >/dev/null 2>&1; then
  mkdir -p "$src"
  (cd "$src" && apt-get source -qq libjpeg-turbo)
fi
jpeg_src=$(ls -d "$src"/libjpeg-turbo-*/ | head -n 1)
if [ ! -f "$out/jpeg/lib/libjpeg.a" ]; then
  cmake -S "$jpeg_src" -B "$out/jpeg-build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$out/jpeg" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DCMAKE_POLICY_DEFAULT_CMP0091=NEW >/dev/null
  cmake --build "$out/jpeg-build" -j"$(nproc)" >/dev/null
  cmake --install "$out/jpeg-build" >/dev/null
fi

# The icon converter runs here, so it comes from a native build.
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target xpm_convert >/dev/null

cmake -S . -B "$out" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-$arch.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DXPM_CONVERT="$root/build/xpm_convert" -DJPEG_INCLUDE_DIR="$out/jpeg/include" \
  -DJPEG_LIBRARY="$out/jpeg/lib/libjpeg.a" -DVORNHALE_TESTS="${VORNHALE_TESTS:-OFF}"
cmake --build "$out" -j"$(nproc)"
echo "built $out/Vornhale.exe"

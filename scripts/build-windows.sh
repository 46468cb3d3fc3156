#!/bin/sh
# Cross-builds the Windows program with mingw-w64:
#   scripts/build-windows.sh i686     the 32-bit release build: build-win-i686/Vornhale.exe
#   scripts/build-windows.sh x86_64   the 64-bit build (VORNHALE_TESTS=ON: with the tests run under wine64)
# It only builds: `scripts/setup.sh --windows` installs the compilers and
# fetches libjpeg-turbo's Debian source, from which libjpeg is built here.
set -eu
arch=${1:-i686}
case "$arch" in
  i686) compiler=i686-w64-mingw32-g++-posix ;;
  x86_64) compiler=x86_64-w64-mingw32-g++-posix ;;
  *) echo "usage: $0 i686|x86_64" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-win-$arch

missing=""
command -v "$compiler" >/dev/null 2>&1 || missing="$missing $compiler"
command -v "$arch-w64-mingw32-windres" >/dev/null 2>&1 || missing="$missing $arch-w64-mingw32-windres"
jpeg_src=$(ls -d "$root"/build-win-src/libjpeg-turbo-*/ 2>/dev/null | head -n 1 || true)
[ -n "$jpeg_src" ] || missing="$missing build-win-src/libjpeg-turbo-*/"
if [ -n "$missing" ]; then
  echo "$0: missing:$missing" >&2
  echo "$0: run scripts/setup.sh --windows first" >&2
  exit 1
fi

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

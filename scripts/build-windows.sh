#!/bin/sh
# Cross-builds the Windows program with mingw-w64:
#   scripts/build-windows.sh i686     the 32-bit build: build-win-i686/Vornhale.exe
#   scripts/build-windows.sh x86_64   the 64-bit build: build-win-x86_64/Vornhale.exe
# With VORNHALE_TESTS=ON either build also makes its tests, which run under
# the wine of its own width (32-bit wine, wine64): ctest --test-dir build-win-ARCH.
# It only builds: `scripts/setup.sh --windows` installs the compilers and
# fetches libjpeg-turbo's Debian source, from which libjpeg is built here
# once per machine: the library is kept in ~/.cache/vornhale/ (or
# $XDG_CACHE_HOME/vornhale/) under the source's version, the architecture
# and the compiler's version, so a fresh clone links the one built before.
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

# The build options are part of the key too: a change to them here makes a
# new library rather than reusing one built otherwise.
jpeg_options="-DCMAKE_BUILD_TYPE=Release -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DCMAKE_POLICY_DEFAULT_CMP0091=NEW"
options_sum=$(printf '%s\n' "$jpeg_options" "$(cat "$root/cmake/toolchain-mingw-$arch.cmake")" | cksum | cut -d' ' -f1)
# Debian's version of the source (its patches change with it), else the folder's.
jpeg_version=$(sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' "$jpeg_src/debian/changelog" 2>/dev/null | tr ':~' '_-')
[ -n "$jpeg_version" ] || jpeg_version=$(basename "$jpeg_src" | sed 's/^libjpeg-turbo-//')
c_compiler=$arch-w64-mingw32-gcc-posix
toolchain=$($c_compiler -dumpfullversion 2>/dev/null || $c_compiler -dumpversion)
jpeg=${XDG_CACHE_HOME:-$HOME/.cache}/vornhale/libjpeg-turbo-$jpeg_version-$arch-w64-mingw32-gcc-$toolchain-$options_sum
if [ ! -f "$jpeg/lib/libjpeg.a" ]; then
  # Built aside and moved into place whole: a build interrupted, or another
  # clone's at the same moment, never leaves a half library under the key.
  mkdir -p "$(dirname "$jpeg")"
  work=$(mktemp -d "$jpeg.building.XXXXXX")
  # shellcheck disable=SC2086 # the options are words
  cmake -S "$jpeg_src" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-$arch.cmake" \
    -DCMAKE_INSTALL_PREFIX="$work/jpeg" $jpeg_options >/dev/null
  cmake --build "$work/build" -j"$(nproc)" >/dev/null
  cmake --install "$work/build" >/dev/null
  mv -T "$work/jpeg" "$jpeg" 2>/dev/null || [ -f "$jpeg/lib/libjpeg.a" ]
  rm -rf "$work"
  echo "libjpeg for $arch built into $jpeg"
fi

# The icon converter runs here, so it comes from a native build.
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target xpm_convert >/dev/null

cmake -S . -B "$out" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-$arch.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DXPM_CONVERT="$root/build/xpm_convert" -DJPEG_INCLUDE_DIR="$jpeg/include" \
  -DJPEG_LIBRARY="$jpeg/lib/libjpeg.a" -DVORNHALE_TESTS="${VORNHALE_TESTS:-OFF}"
cmake --build "$out" -j"$(nproc)"
echo "built $out/Vornhale.exe"

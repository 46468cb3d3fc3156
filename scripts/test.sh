#!/bin/sh
# Builds everything and runs every test: a release build, the same tests
# again with the address and undefined-behaviour sanitizers, the Windows
# builds with the 64-bit one's tests under wine64, then each fuzzer for a
# bounded time (VORNHALE_FUZZ_SECONDS, 20 by default).
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh --tests --windows
# The tests look at drawn text and wine picks its console font through
# fontconfig: a cache left stale (an interrupted font install) would give
# them other faces, or none.
fc-cache -f >/dev/null 2>&1 || true
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVORNHALE_TESTS=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVORNHALE_SANITIZE=ON -DVORNHALE_TESTS=ON
cmake --build build-sanitize -j"$jobs"
ctest --test-dir build-sanitize --output-on-failure
scripts/build-windows.sh i686
VORNHALE_TESTS=ON scripts/build-windows.sh x86_64
if [ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null 2>&1; then
  ctest --test-dir build-win-x86_64 --output-on-failure
else
  echo "wine64 is not installed: the Windows build's tests were skipped"
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNHALE_TESTS=OFF \
  -DVORNHALE_FUZZ=ON -DVORNHALE_FUZZ_SECONDS="${VORNHALE_FUZZ_SECONDS:-20}"
cmake --build build-fuzz -j"$jobs"
ctest --test-dir build-fuzz --output-on-failure

#!/bin/sh
# Builds everything and runs every test: a release build, the same tests
# again with the address and undefined-behaviour sanitizers, the 32- and
# 64-bit Windows builds with the same tests under 32-bit wine and wine64,
# then each fuzzer for a bounded time (VORNHALE_FUZZ_SECONDS, 20 by default).
#   --quick   the loop while working: the release build with its tests, the
#             unit tests and the end-to-end files that take seconds (the
#             CTest label "quick", listed in tests/CMakeLists.txt); no
#             sanitizer, Windows or fuzzing stage
set -eu
cd "$(dirname "$0")/.."
case "${1:-}" in
  "") quick="" ;;
  --quick) quick=1 ;;
  *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac
if [ -n "$quick" ]; then
  start=$(date +%s)
  scripts/setup.sh --tests
  # Only caches that are out of date: a forced rebuild takes seconds.
  fc-cache >/dev/null 2>&1 || true
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVORNHALE_TESTS=ON >/dev/null
  cmake --build build -j"$(nproc)"
  status=0
  ctest --test-dir build -L quick -j"$(nproc)" --output-on-failure || status=$?
  echo "quick tests: $(( $(date +%s) - start )) s (scripts/test.sh runs them all)"
  exit "$status"
fi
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
# Each build's tests make their own fresh wine prefix; their names say the
# build (wine32.*, wine64.*). Both builds are tested before a failure ends
# the run, and the stage says how long it took.
windows_start=$(date +%s)
windows_failed=""
for arch in i686 x86_64; do
  VORNHALE_TESTS=ON scripts/build-windows.sh "$arch"
  ctest --test-dir "build-win-$arch" --output-on-failure --no-tests=error || windows_failed="$windows_failed $arch"
done
echo "Windows stage (both builds, built and tested): $(( $(date +%s) - windows_start )) s"
if [ -n "$windows_failed" ]; then
  echo "Windows tests failed for:$windows_failed" >&2
  exit 1
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNHALE_TESTS=OFF \
  -DVORNHALE_FUZZ=ON -DVORNHALE_FUZZ_SECONDS="${VORNHALE_FUZZ_SECONDS:-20}"
cmake --build build-fuzz -j"$jobs"
ctest --test-dir build-fuzz --output-on-failure

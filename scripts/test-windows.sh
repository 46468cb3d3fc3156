#!/bin/sh
# The test command's Windows stage (scripts/test.sh runs it beside its
# sanitizer stage): the 32- and 64-bit Windows builds made, then their tests
# under 32-bit wine and wine64 side by side. Each build's tests make their own
# fresh wine prefix (so a wineserver of their own) and X servers, and their
# names say the build (wine32.*, wine64.*); both builds are tested before a
# failure counts. Each build's test output is kept in build-win-ARCH/tests.log
# and shown here when its tests end. Needs the native build/ (its icon
# converter and its profile reader): scripts/test.sh makes it first.
set -eu
cd "$(dirname "$0")/.."
start=$(date +%s)
failed=""
built=""
for arch in i686 x86_64; do
  if VORNHALE_TESTS=ON scripts/build-windows.sh "$arch"; then built="$built $arch"; else failed="$failed $arch(build)"; fi
done
echo "Windows builds made: $(( $(date +%s) - start )) s"
pids=""
for arch in $built; do
  ctest --test-dir "build-win-$arch" --output-on-failure --no-tests=error >"build-win-$arch/tests.log" 2>&1 &
  pids="$pids $!:$arch"
done
for p in $pids; do
  wait "${p%%:*}" || failed="$failed ${p#*:}"
  cat "build-win-${p#*:}/tests.log"
done
echo "Windows stage (both builds, built and tested): $(( $(date +%s) - start )) s"
if [ -n "$failed" ]; then
  echo "Windows tests failed for:$failed" >&2
  exit 1
fi

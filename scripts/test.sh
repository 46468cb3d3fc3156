#!/bin/sh
# Builds everything and runs every test: a release build, the same tests
# again with the address and undefined-behaviour sanitizers, the 32- and
# 64-bit Windows builds with the same tests under 32-bit wine and wine64,
# then each fuzzer for a bounded time (VORNHALE_FUZZ_SECONDS, 20 by default).
# Each stage says how long it took, and the run ends with all of them.
#   --quick   the loop while working: the release build with its tests, the
#             unit tests and the end-to-end files that take seconds (the
#             CTest label "quick", listed in tests/CMakeLists.txt); no
#             sanitizer, Windows or fuzzing stage
# CTest runs the tests side by side, VORNHALE_TEST_JOBS at once (by default
# the number of cores, at least 6: an end-to-end file mostly waits for the
# delays it sets); the files that depend on a machine without other load
# run alone (RUN_SERIAL in tests/CMakeLists.txt, which says why for each).
set -eu
cd "$(dirname "$0")/.."
case "${1:-}" in
  "") quick="" ;;
  --quick) quick=1 ;;
  *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac
jobs=$(nproc)
test_jobs=${VORNHALE_TEST_JOBS:-$(( jobs > 6 ? jobs : 6 ))}
if [ -n "$quick" ]; then
  start=$(date +%s)
  scripts/setup.sh --tests
  # Only caches that are out of date: a forced rebuild takes seconds.
  fc-cache >/dev/null 2>&1 || true
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVORNHALE_TESTS=ON >/dev/null
  cmake --build build -j"$jobs"
  status=0
  ctest --test-dir build -L quick -j"$test_jobs" --output-on-failure || status=$?
  echo "quick tests: $(( $(date +%s) - start )) s (scripts/test.sh runs them all)"
  exit "$status"
fi

run_start=$(date +%s)
stage_start=$run_start
times=""
# Ends a stage: its time said now and kept for the summary at the end.
stage_done() {
  t=$(( $(date +%s) - stage_start ))
  echo "== stage: $1: ${t} s"
  times="$times
  $1: ${t} s"
  stage_start=$(date +%s)
}
summary() {
  echo "== stage times:$times
  whole run: $(( $(date +%s) - run_start )) s"
}

scripts/setup.sh --tests --windows
# The tests look at drawn text and wine picks its console font through
# fontconfig: a cache left stale (an interrupted font install) would give
# them other faces, or none.
fc-cache -f >/dev/null 2>&1 || true
stage_done "set-up"

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVORNHALE_TESTS=ON
cmake --build build -j"$jobs"
ctest --test-dir build -j"$test_jobs" --output-on-failure
stage_done "release build and tests"

# The Windows stage (scripts/test-windows.sh) runs in the background beside
# the sanitizer stage: its tests use X servers, wine prefixes and font caches
# of their own. Its output is kept in build-win.log and shown when it ends.
# It runs in a session of its own (setsid: its pid is its process group), so
# that a run stopped early stops all of it.
windows_log=$PWD/build-win.log
setsid scripts/test-windows.sh >"$windows_log" 2>&1 &
windows_pid=$!
trap 'kill -- -"$windows_pid" 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM

# At -O1 rather than -O0 (a Debug build still: assertions stay): the same
# checks (AddressSanitizer on every memory access the compiled code makes,
# UBSan on every operation it guards, LeakSanitizer on the same heap), in
# code that runs several times faster, which counts with the tests side by
# side. What -O1 can hide is an access the optimiser removed, which the
# release build (-O3) does not make either.
sanitize_status=0
{
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_C_FLAGS_DEBUG=-g -O1" "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" \
    -DVORNHALE_SANITIZE=ON -DVORNHALE_TESTS=ON &&
  cmake --build build-sanitize -j"$jobs" &&
  ctest --test-dir build-sanitize -j"$test_jobs" --output-on-failure
} || sanitize_status=$?
stage_done "sanitizer build and tests (the Windows stage beside it)"

windows_status=0
wait "$windows_pid" || windows_status=$?
trap - EXIT INT TERM
echo "== the Windows stage's output (kept in $windows_log):"
cat "$windows_log"
stage_done "the rest of the Windows stage"
if [ "$sanitize_status" -ne 0 ] || [ "$windows_status" -ne 0 ]; then
  [ "$sanitize_status" -eq 0 ] || echo "the sanitizer stage failed" >&2
  [ "$windows_status" -eq 0 ] || echo "the Windows stage failed" >&2
  summary
  exit 1
fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNHALE_TESTS=OFF \
  -DVORNHALE_FUZZ=ON -DVORNHALE_FUZZ_SECONDS="${VORNHALE_FUZZ_SECONDS:-20}"
cmake --build build-fuzz -j"$jobs"
# Each fuzzer is one process on one core for its bounded time.
ctest --test-dir build-fuzz -j"$jobs" --output-on-failure
stage_done "fuzzing"
summary

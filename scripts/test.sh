#!/bin/sh
# Builds everything and runs every test: a release build, then the same
# tests again with the address and undefined-behaviour sanitizers.
set -eu
cd "$(dirname "$0")/.."
scripts/setup.sh --tests
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVORNHALE_SANITIZE=ON
cmake --build build-sanitize -j"$jobs"
ctest --test-dir build-sanitize --output-on-failure

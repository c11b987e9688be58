#!/usr/bin/env bash
# Builds Kivo in Release and runs every benchmark (bench_*). Not part of the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --tests
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIVO_BUILD_TESTS=ON >/dev/null
cmake --build build-bench
for bench in build-bench/bench/bench_*; do
  [ -f "$bench" ] || continue
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  dbus-run-session -- env QT_QPA_PLATFORM=offscreen "$bench" "$@"
done

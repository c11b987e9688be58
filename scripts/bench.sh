#!/usr/bin/env bash
# Builds the benchmarks (Release, no sanitizers) and runs every one of them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --tests
# The benchmarks link the test support library, hence KIVO_BUILD_TESTS; only they are built.
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIVO_BUILD_TESTS=ON -DKIVO_SANITIZE=OFF -DKIVO_WERROR=OFF >/dev/null
cmake --build build-bench --target benchmarks
status=0
for bench in build-bench/bench/bench_*; do
  [ -f "$bench" ] && [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  # Each benchmark gets a private session bus, so that no Qt process starts a bus that outlives it.
  QT_QPA_PLATFORM=offscreen dbus-run-session -- "$bench" || status=1
done
exit $status

#!/usr/bin/env bash
# Builds the benchmarks and runs every one of them. They are built as users get Kivo: the build type of
# scripts/run.sh and scripts/package.sh (RelWithDebInfo), without sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --tests
# The benchmarks link the test support library, hence KIVO_BUILD_TESTS; only they are built.
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_BUILD_TESTS=ON -DKIVO_SANITIZE=OFF -DKIVO_WERROR=OFF >/dev/null
cmake --build build-bench --target benchmarks
status=0
for bench in build-bench/bench/bench_*; do
  [ -f "$bench" ] && [ -x "$bench" ] || continue
  name="$(basename "$bench")"
  echo "== $name"
  # The environment a benchmark asks for, as tests do: "// kivo-test-env: x11", "// kivo-test-env: keyring".
  envs="$(sed -n 's|^// kivo-test-env:[ ]*||p' "bench/${name#bench_}.cpp" 2>/dev/null | paste -sd, -)"
  if [ -n "$envs" ]; then
    # A benchmark of real windows runs sealed, under Xvfb with a window manager.
    tests/support/run-test.sh "$envs" "$bench" || status=1
  else
    # Each benchmark gets a private session bus, so that no Qt process starts a bus that outlives it.
    QT_QPA_PLATFORM=offscreen dbus-run-session -- "$bench" || status=1
  fi
  if [ "$name" = bench_markdown ]; then
    # The first render again under X11 (Xvfb with a window manager), where every paint goes to the server.
    echo "== $name, rendering under X11"
    KIVO_BENCH_ONLY=rendering tests/support/run-test.sh x11 "$bench" || status=1
  fi
done
exit $status

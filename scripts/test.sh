#!/usr/bin/env bash
# Builds Kivo with sanitizers and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --tests
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIVO_BUILD_TESTS=ON -DKIVO_SANITIZE=ON -DKIVO_WERROR=ON >/dev/null
cmake --build build-tests
cd build-tests
ctest --output-on-failure --no-tests=error -j"$(nproc)" --timeout 300 "$@"

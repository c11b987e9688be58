#!/usr/bin/env bash
# Builds Kivo and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_BUILD_TESTS=OFF >/dev/null
cmake --build build
exec build/bin/kivo "$@"

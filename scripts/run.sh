#!/usr/bin/env bash
# Builds Kivo and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Configured once; after that the build configures itself again when a CMake file or the set of sources changes.
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_BUILD_TESTS=OFF >/dev/null
fi
cmake --build build
exec build/bin/kivo "$@"

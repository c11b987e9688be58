#!/usr/bin/env bash
# Builds Kivo and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_BUILD_TESTS=OFF >/dev/null
# Let automoc rescan, so headers that appeared since the last build get their moc code.
find build -path '*_autogen/timestamp' -delete
cmake --build build
exec build/bin/kivo "$@"

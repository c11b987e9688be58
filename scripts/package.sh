#!/usr/bin/env bash
# Builds Kivo's Debian package from the same install rules as `cmake --install`, in the optimised build of
# scripts/run.sh (build/): build/kivo_<version>_<arch>.deb, and its debug symbols beside it
# (kivo-dbgsym_<version>_<arch>.ddeb). lintian checks the package; an error stops the script.
# The Maintainer field is "$DEBFULLNAME <$DEBEMAIL>" when both are set, as for Debian's own tools.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --package

maintainer=""
if [ -n "${DEBFULLNAME:-}" ] && [ -n "${DEBEMAIL:-}" ]; then
  maintainer="$DEBFULLNAME <$DEBEMAIL>"
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_BUILD_TESTS=OFF \
  -DKIVO_PACKAGE_MAINTAINER="$maintainer" >/dev/null
cmake --build build

# The changelog's date is the last commit's, so that the same sources make the same package.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH="$(git log -1 --format=%ct 2>/dev/null || date +%s)"
  export SOURCE_DATE_EPOCH
fi
rm -f build/kivo_*.deb build/kivo-dbgsym_*.ddeb
(cd build && cpack -G DEB -B "$PWD" >/dev/null)
package="$(ls build/kivo_*.deb)"
# CPack's staging copies are not needed once the package is made.
rm -rf build/_CPack_Packages

# Errors stop here; the warnings that remain are explained in the README.
lintian --fail-on error "$package" \
  || { echo "lintian found errors in $package" >&2; exit 1; }
echo "Built $package"
echo "Install it with:  sudo apt install ./$package"

#!/usr/bin/env bash
# Installs what Kivo needs to build and test on Debian 12. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

build_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins qt6-qpa-plugins libgl-dev
  libcmark-gfm-dev libcmark-gfm-extensions-dev libjavascriptcoregtk-4.1-dev libsecret-1-dev
  libxcb1-dev libxcb-keysyms1-dev libxcb-ewmh-dev libxcb-xtest0-dev libatspi2.0-dev libssl-dev
  maim slop fonts-dejavu-core
)
test_packages=(
  xvfb xauth openbox x11-utils xdotool tint2 dbus dbus-x11 gnome-keyring libsecret-tools at-spi2-core
  desktop-file-utils openssl
)

wanted=("${build_packages[@]}")
[ "${1:-}" = "--tests" ] && wanted+=("${test_packages[@]}")
command -v npm >/dev/null 2>&1 || wanted+=(npm)

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm assets, exactly as the lockfile pins them.
if ! cmp -s package-lock.json node_modules/.kivo-lock 2>/dev/null; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json node_modules/.kivo-lock
fi

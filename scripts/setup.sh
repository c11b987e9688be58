#!/usr/bin/env bash
# Installs what Kivo needs to build and test on Debian 12. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

build_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins qt6-qpa-plugins libgl-dev
  libcmark-gfm-dev libcmark-gfm-extensions-dev libjavascriptcoregtk-4.1-dev libsecret-1-dev
  libxcb1-dev libxcb-keysyms1-dev libxcb-ewmh-dev libxcb-xtest0-dev libxcb-res0-dev libatspi2.0-dev libssl-dev
  libcurl4-openssl-dev zlib1g-dev libbrotli-dev
  maim slop fonts-dejavu-core
)
test_packages=(
  xvfb xauth openbox x11-utils xdotool tint2 dbus dbus-x11 gnome-keyring libsecret-tools at-spi2-core
  desktop-file-utils openssl strace
)

wanted=("${build_packages[@]}")
[ "${1:-}" = "--tests" ] && wanted+=("${test_packages[@]}")
command -v npm >/dev/null 2>&1 || wanted+=(npm)

# One query for every package, and no process per package: a start with nothing to install stays quick.
declare -A installed=()
while read -r name status; do
  if [ "$status" = "install ok installed" ]; then installed[$name]=1; fi
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null || true)
missing=()
for p in "${wanted[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  # Packages need root: as another user the set-up asks sudo, which may prompt for a password.
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm assets, exactly as the lockfile pins them.
if ! cmp -s package-lock.json node_modules/.kivo-lock 2>/dev/null; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json node_modules/.kivo-lock
fi

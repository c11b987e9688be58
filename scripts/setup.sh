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
  desktop-file-utils openssl strace libglib2.0-bin dbus-tests
)
# scripts/package.sh: dpkg-shlibdeps and file for CPack, lintian to check the package.
package_packages=(dpkg-dev file lintian)

wanted=("${build_packages[@]}")
[ "${1:-}" = "--tests" ] && wanted+=("${test_packages[@]}")
[ "${1:-}" = "--package" ] && wanted+=("${package_packages[@]}")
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
  # Packages need root: as another user the set-up asks sudo, which may prompt for a password.
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
    # sudo's own refusal ("not in the sudoers file", a password it did not take) says nothing of what to do:
    # without sudo the set-up stops with what an administrator has to run.
    if ! command -v sudo >/dev/null 2>&1 \
       || ! { sudo -n true 2>/dev/null || { [ -t 0 ] && sudo -v 2>/dev/null; }; }; then
      {
        echo "Kivo needs Debian packages that are not installed, and only root can install them (sudo is"
        echo "not available to $(id -un 2>/dev/null || echo "this user")). Ask an administrator to run:"
        echo
        echo "    apt-get install --no-install-recommends ${missing[*]}"
        echo
        echo "Everything else (building, running and testing Kivo, installing it into ~/.local) works"
        echo "without root: run this command again once the packages are installed."
      } >&2
      exit 1
    fi
  fi
  echo "Installing: ${missing[*]}"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm assets, exactly as the lockfile pins them.
if ! cmp -s package-lock.json node_modules/.kivo-lock 2>/dev/null; then
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json node_modules/.kivo-lock
fi

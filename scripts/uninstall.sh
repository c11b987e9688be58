#!/usr/bin/env bash
# Removes what `cmake --install <build>` installed, as listed in <build>/install_manifest.txt, and then
# the folders that installation created, once they are empty. Run it as the user who installed (with
# sudo for an installation under /usr/local).
#   scripts/uninstall.sh [BUILD_DIR]      (build/ by default)
# The login entry of the user running it goes too when it starts the program being removed; other users
# turn "Launch at login" off first (Settings → UI), or delete their ~/.config/autostart/llc.brask.Kivo.desktop.
set -euo pipefail
build="${1:-$(dirname "$0")/../build}"
manifest="$build/install_manifest.txt"
folders="$build/install_folders.txt"
if [ ! -f "$manifest" ]; then
  echo "No installation is recorded in $manifest: nothing to remove." >&2
  exit 1
fi

# The Exec value AutostartEntry writes for a program: quoted, with \ " \` $ escaped, % doubled, and every
# backslash escaped again; behind env when the path holds %.
exec_value() {
  local q="$1" env=""
  case "$q" in *%*) env="env " ;; esac
  q="${q//\\/\\\\}"; q="${q//\"/\\\"}"; q="${q//\`/\\\`}"; q="${q//\$/\\\$}"; q="${q//%/%%}"
  q="\"$q\""
  printf '%s%s' "$env" "${q//\\/\\\\}"
}

login_entry="${XDG_CONFIG_HOME:-$HOME/.config}/autostart/llc.brask.Kivo.desktop"
programs=()
while IFS= read -r file || [ -n "$file" ]; do
  case "$file" in */lib/kivo/kivo) programs+=("$(realpath -m -- "$file")") ;; esac
done < "$manifest"
if [ -f "$login_entry" ]; then
  for program in "${programs[@]}"; do
    if grep -qF -- "Exec=$(exec_value "$program")" "$login_entry"; then
      rm -f -- "$login_entry"
      echo "Removed the login entry $login_entry"
      break
    fi
  done
fi

removed=0
while IFS= read -r file || [ -n "$file" ]; do
  if [ -L "$file" ] || [ -f "$file" ]; then
    rm -f -- "$file"
    removed=$((removed + 1))
  fi
done < "$manifest"

# Kivo's own folder, and every folder the installation created, deepest first, while empty.
candidates=()
for program in "${programs[@]}"; do candidates+=("$(dirname -- "$program")"); done
while IFS= read -r file || [ -n "$file" ]; do candidates+=("$(dirname -- "$file")"); done < <(grep '/lib/kivo/' "$manifest" || true)
[ -f "$folders" ] && while IFS= read -r folder || [ -n "$folder" ]; do [ -n "$folder" ] && candidates+=("$folder"); done < "$folders"
while IFS= read -r folder; do
  [ -d "$folder" ] && rmdir -- "$folder" 2>/dev/null || true
done < <(printf '%s\n' "${candidates[@]}" | sort -u | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2-)
rm -f -- "$folders"

echo "Removed $removed installed files of Kivo."

#!/usr/bin/env bash
# scripts/setup.sh run by a user without root, with a package missing: with no sudo at all, and with a
# sudo that refuses the user. Either way it stops with one message of its own: the missing package, the
# command for an administrator, and that the rest needs no root. Nothing is installed or run past it.
#   setup-without-root.sh SOURCE_DIR
set -euo pipefail
source_dir="$1"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT

# A user (uid 1000), a package database that lacks maim, and npm present; the rest of the system's tools
# are out of reach, sudo among them.
mkdir -p "$root/bin"
cat > "$root/bin/id" <<'SCRIPT'
#!/bin/sh
case "$1" in -u) echo 1000 ;; -un) echo alice ;; *) echo "uid=1000(alice)" ;; esac
SCRIPT
cat > "$root/bin/dpkg-query" <<'SCRIPT'
#!/bin/sh
shift 2
for p in "$@"; do [ "$p" = maim ] || echo "$p install ok installed"; done
SCRIPT
printf '#!/bin/sh\necho "npm must not run" >&2; exit 3\n' > "$root/bin/npm"
printf '#!/bin/sh\necho "apt-get must not run" >&2; exit 3\n' > "$root/bin/apt-get"
for tool in dirname; do ln -s "$(command -v "$tool")" "$root/bin/$tool"; done
chmod +x "$root/bin/"*
bash="$(command -v bash)"

failures=0
check() {
  local case_name="$1" path="$2" out err status=0
  out="$(cd "$root" && PATH="$path" "$bash" "$source_dir/scripts/setup.sh" </dev/null 2>"$root/stderr")" || status=$?
  err="$(cat "$root/stderr")"
  local problems=()
  [ "$status" -eq 1 ] || problems+=("exit status $status, not 1")
  [ -z "$out" ] || problems+=("standard output: $out")
  grep -qF "apt-get install --no-install-recommends maim" <<<"$err" || problems+=("no command for an administrator")
  grep -qF "without root" <<<"$err" || problems+=("does not say the rest works without root")
  ! grep -qE "sudoers|^sudo:|must not run|^Installing:" <<<"$err" || problems+=("someone else's words or a step run")
  [ "$(grep -c "maim" <<<"$err")" -eq 1 ] || problems+=("the package is not named once")
  if [ ${#problems[@]} -gt 0 ]; then
    printf 'FAIL %s: %s\n--- stderr:\n%s\n' "$case_name" "$(IFS=';'; echo "${problems[*]}")" "$err"
    failures=$((failures + 1))
  else
    echo "PASS $case_name"
  fi
}

check "no sudo" "$root/bin"

mkdir -p "$root/sudo"
printf '#!/bin/sh\necho "alice is not in the sudoers file." >&2\nexit 1\n' > "$root/sudo/sudo"
chmod +x "$root/sudo/sudo"
check "sudo refuses the user" "$root/sudo:$root/bin"

echo "$(( 2 - failures )) passed, $failures failed"
[ "$failures" -eq 0 ]

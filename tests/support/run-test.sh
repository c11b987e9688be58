#!/usr/bin/env bash
# Runs one test executable in a sealed environment.
#   run-test.sh ENVS EXECUTABLE [ARGS...]
# ENVS is a comma-separated list of: x11 (Xvfb + openbox + tint2), keyring (unlocked gnome-keyring),
# unanswered-keyring (a service that owns the keyring's bus name and never answers a call).
# Every test gets its own home, XDG folders and private D-Bus session; offscreen unless x11 is asked for.
set -euo pipefail
envs="$1"; shift
here="$(cd "$(dirname "$0")" && pwd)"

if [ -z "${KIVO_TEST_SEALED:-}" ]; then
  root="$(mktemp -d /tmp/kivo-test.XXXXXX)"
  # The runtime folder lives in memory, as a desktop session's does (/run/user/UID is a tmpfs).
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    runtime="$(mktemp -d /dev/shm/kivo-runtime.XXXXXX)"
  else
    runtime="$root/runtime"; mkdir -p "$runtime"
  fi
  # Removing the test's folders never decides its result: a helper that was still ending may write into
  # them while they go, so a second pass follows a moment later.
  trap 'rm -rf "$root" "$runtime" 2>/dev/null || { sleep 0.5; rm -rf "$root" "$runtime" 2>/dev/null; } || true' EXIT
  mkdir -p "$root"/{home,config,data,cache}
  chmod 700 "$runtime"
  export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" \
         XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$runtime" \
         QT_QPA_PLATFORM=offscreen KIVO_TEST_SEALED=1 \
         ASAN_OPTIONS="detect_leaks=0:abort_on_error=0" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
  # Re-enter inside a private session bus; the bus ends with the test.
  status=0
  dbus-run-session --config-file="$here/dbus-session.conf" -- "$0" "$envs" "$@" || status=$?
  exit "$status"
fi

pids=()
# The helpers end with the test, before its folders are removed.
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

# Waits until the keyring's bus name has an owner; fails after 30 s.
secrets_owned() {
  for _ in $(seq 300); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
         org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}

case ",$envs," in *,keyring,*)
  echo | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  # The daemon claims its bus name a moment after it has forked; a test must not ask before.
  secrets_owned || { echo "run-test: the keyring did not come up" >&2; exit 1; }
  ;;
esac

case ",$envs," in *,unanswered-keyring,*)
  dbus-test-tool black-hole --name=org.freedesktop.secrets --no-read &
  pids+=($!)
  secrets_owned || { echo "run-test: the unanswering keyring did not take its name" >&2; exit 1; }
  ;;
esac

case ",$envs," in *,x11,*)
  # A loaded machine now and then gives an X server that accepts no client, or loses it before the window
  # manager has connected: start both again then.
  dispfile="$XDG_RUNTIME_DIR/display"
  wm_up=
  for attempt in 1 2 3; do
    rm -f "$dispfile"
    Xvfb -displayfd 9 -screen 0 1280x800x24 -nolisten tcp 9>"$dispfile" 2>"$XDG_RUNTIME_DIR/xvfb.log" &
    xvfb=$!
    pids+=($xvfb)
    x_up=
    for _ in $(seq 600); do [ -s "$dispfile" ] && break; sleep 0.05; done
    if [ -s "$dispfile" ]; then
      export DISPLAY=":$(head -n1 "$dispfile")" QT_QPA_PLATFORM=xcb
      for _ in $(seq 100); do
        if xprop -root >/dev/null 2>&1; then x_up=1; break; fi
        kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.1
      done
    fi
    if [ -n "$x_up" ]; then
      openbox --sm-disable >"$XDG_RUNTIME_DIR/openbox.log" 2>&1 &
      openbox=$!
      pids+=($openbox)
      # A loaded machine can take long to start the window manager; tests that need it must not race it.
      for _ in $(seq 600); do
        if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then wm_up=1; break; fi
        kill -0 "$openbox" 2>/dev/null && kill -0 "$xvfb" 2>/dev/null || break
        sleep 0.1
      done
      [ -n "$wm_up" ] && break
      echo "run-test: openbox did not start (attempt $attempt)" >&2
      cat "$XDG_RUNTIME_DIR/openbox.log" >&2 || true
      kill "$openbox" 2>/dev/null || true
      wait "$openbox" 2>/dev/null || true
    else
      echo "run-test: X server not usable (attempt $attempt)" >&2
    fi
    cat "$XDG_RUNTIME_DIR/xvfb.log" >&2 || true
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  done
  [ -n "$wm_up" ] || { echo "run-test: no X server with a window manager" >&2; exit 1; }
  tint2 >/dev/null 2>&1 &
  pids+=($!)
  ;;
esac

"$@"

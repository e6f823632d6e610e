#!/bin/sh
# Runs a command on a private X display: Xvfb (1920x1080), the openbox window
# manager and a session bus of its own (dbus-run-session). The window tests
# need all three: without a window manager GTK reports a maximised window
# that stays at its restored size.
# Exit code 77 (the test is skipped) when a tool is missing outside CI; in CI
# ($CI set) a missing tool fails the test.
set -eu

for tool in Xvfb openbox dbus-run-session xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    if [ -n "${CI:-}" ]; then
      echo "with-display: $tool is missing (scripts/install-deps.sh test installs it)" >&2
      exit 1
    fi
    echo "with-display: skipped, $tool is missing (scripts/install-deps.sh test installs it)" >&2
    exit 77
  fi
done

work="$(mktemp -d)"
xvfb_pid=""
wm_pid=""
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# Xvfb writes its display number to the pipe once it accepts clients.
mkfifo "$work/display" "$work/wm"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
display="$(timeout 30 head -n 1 "$work/display" || true)"
if [ -z "$display" ]; then
  echo "with-display: Xvfb did not start" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$display"

# openbox runs its start-up command once it manages the screen.
openbox --startup "sh -c 'echo ready > \"$work/wm\"'" >"$work/openbox.log" 2>&1 &
wm_pid=$!
if [ "$(timeout 30 head -n 1 "$work/wm" || true)" != ready ]; then
  echo "with-display: openbox did not start" >&2
  cat "$work/openbox.log" >&2
  exit 1
fi

# No accessibility bus: it only adds processes (and libdbus's allocations at
# exit) to every window test.
export NO_AT_BRIDGE=1
status=0
dbus-run-session -- "$@" || status=$?
exit "$status"

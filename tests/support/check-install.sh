#!/bin/sh
# Installs a build into a fresh prefix whose name has a space and checks what
# lands there: the launcher (statically linked) and the program it starts,
# its desktop entry for the application menu (accepted by
# desktop-file-validate, its Exec the installed launcher) and its icons;
# then the installed launcher, started without a window, runs the installed
# program, which SIGTERM ends with 0. With "release", the installed program
# must be a release build: no sanitizer runtime linked.
# Usage: check-install.sh <build folder> [release]
set -eu

build="$1"
kind="${2:-}"
work="$(mktemp -d)"
pid=
cleanup() {
  if [ -n "$pid" ]; then
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
prefix="$work/my pos"

cmake --install "$build" --prefix "$prefix" >/dev/null

fail() {
  echo "check-install: $*" >&2
  exit 1
}

launcher="$prefix/bin/brasvel"
program="$prefix/bin/brasvel-pos"
[ -x "$launcher" ] || fail "no launcher at $launcher"
[ -x "$program" ] || fail "no program at $program"
# Nothing is loaded before the launcher runs: it has no program interpreter.
headers="$(LC_ALL=C readelf -l "$launcher")" || fail "readelf cannot read the installed launcher"
if printf '%s\n' "$headers" | grep -q 'INTERP'; then
  fail "the installed launcher is not statically linked"
fi
if [ "$kind" = release ]; then
  linked="$(ldd "$program")" || fail "ldd cannot read the installed program"
  if printf '%s\n' "$linked" | grep -Eq 'lib(a|ub|t|l)san'; then
    fail "the installed program links a sanitizer runtime: $(printf '%s\n' "$linked" | grep -E 'lib(a|ub|t|l)san')"
  fi
fi
entry="$prefix/share/applications/com.brasvel.pos.desktop"
[ -f "$entry" ] || fail "no desktop entry at $entry"
grep -qx "Exec=\"$launcher\"" "$entry" || fail "Exec does not name the installed launcher: $(grep Exec "$entry")"
grep -qx "Icon=com.brasvel.pos" "$entry" || fail "the entry names another icon"
for size in 32 128 256; do
  [ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/com.brasvel.pos.png" ] || fail "no ${size}x${size} icon"
done
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$entry" || fail "desktop-file-validate refused the entry"
elif [ -n "${CI:-}" ]; then
  fail "desktop-file-validate is missing"
fi

# The installed launcher starts the installed program, in the same process,
# on data of its own.
home="$work/home"
log="$work/run.log"
mkdir -p "$home"
cd "$work"
HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" VELMOR_HEADLESS=1 "$launcher" 2>"$log" &
pid=$!
tries=0
until grep -q '^\[brasvel\] PWA server listening on ' "$log"; do
  kill -0 "$pid" 2>/dev/null || fail "the installed launcher ended before serving: $(cat "$log")"
  tries=$((tries + 1))
  [ "$tries" -le 600 ] || fail "the installed program did not serve within 60 s: $(cat "$log")"
  sleep 0.1
done
running="$(readlink "/proc/$pid/exe")"
[ "$running" = "$(readlink -f "$program")" ] || fail "the installed launcher runs $running, not $program"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "the installed program ended with $status on SIGTERM: $(cat "$log")"
echo "check-install: ok"

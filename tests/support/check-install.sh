#!/bin/sh
# Installs a build into a fresh prefix whose name has a space and checks what
# lands there: the program, its desktop entry for the application menu
# (accepted by desktop-file-validate, its Exec the installed program) and its
# icons. With "release", the installed program must be a release build: no
# sanitizer runtime linked.
# Usage: check-install.sh <build folder> [release]
set -eu

build="$1"
kind="${2:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/my pos"

cmake --install "$build" --prefix "$prefix" >/dev/null

fail() {
  echo "check-install: $*" >&2
  exit 1
}

[ -x "$prefix/bin/brasvel" ] || fail "no program at $prefix/bin/brasvel"
if [ "$kind" = release ]; then
  linked="$(ldd "$prefix/bin/brasvel")" || fail "ldd cannot read the installed program"
  if printf '%s\n' "$linked" | grep -Eq 'lib(a|ub|t|l)san'; then
    fail "the installed program links a sanitizer runtime: $(printf '%s\n' "$linked" | grep -E 'lib(a|ub|t|l)san')"
  fi
fi
entry="$prefix/share/applications/com.brasvel.pos.desktop"
[ -f "$entry" ] || fail "no desktop entry at $entry"
grep -qx "Exec=\"$prefix/bin/brasvel\"" "$entry" || fail "Exec does not name the installed program: $(grep Exec "$entry")"
grep -qx "Icon=com.brasvel.pos" "$entry" || fail "the entry names another icon"
for size in 32 128 256; do
  [ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/com.brasvel.pos.png" ] || fail "no ${size}x${size} icon"
done
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$entry" || fail "desktop-file-validate refused the entry"
elif [ -n "${CI:-}" ]; then
  fail "desktop-file-validate is missing"
fi
echo "check-install: ok"

#!/usr/bin/env bash
# Installs what the build needs, only when something is missing: the Debian
# packages (GTK and WebKitGTK for the window among them), Node.js 20.19 or
# newer (for the front end), and for the tests the Chromium browser and what
# the window tests drive the window with.
# Usage: scripts/install-deps.sh [run|test]
set -euo pipefail

mode="${1:-run}"
case "$mode" in
  run | test) ;;
  *)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac

packages=(
  g++ cmake ninja-build pkg-config
  libboost1.81-dev libsqlite3-dev nlohmann-json3-dev libbrotli-dev zlib1g-dev
  libgtest-dev libcurl4-openssl-dev
  libcups2-dev libpango1.0-dev libcairo2-dev fonts-dejavu-core
  libgtk-3-dev libwebkit2gtk-4.1-dev
)
# the printing tests run a private CUPS server with the socket backend and
# read its PDF pages back with pdftotext (poppler-utils); the window tests a
# private X display (Xvfb) with a window manager and a session bus, driven by
# xdotool; the desktop entries are checked by desktop-file-validate; the
# fuzz targets are built by clang with libFuzzer (in libclang-rt-14-dev, only
# recommended by clang) and their reports read by llvm-symbolizer (llvm-14);
# the browser tests make the host's database refuse writes with sqlite3
[ "$mode" = test ] && packages+=(chromium cups-daemon cups poppler-utils
  xvfb openbox dbus-daemon xdotool desktop-file-utils
  clang libclang-rt-14-dev llvm-14 sqlite3)

is_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# Node.js 20.19 or newer on the PATH, with npm.
node_ok() {
  command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1 &&
    node -e 'const [a, b] = process.versions.node.split(".").map(Number); process.exit(a > 20 || (a === 20 && b >= 19) ? 0 : 1)' \
      >/dev/null 2>&1
}

sudo_cmd=()
need_root() {
  if [ "$(id -u)" -eq 0 ]; then
    sudo_cmd=()
  elif command -v sudo >/dev/null 2>&1; then
    sudo_cmd=(sudo)
  else
    echo "These packages are missing and neither root nor sudo is available: $*" >&2
    exit 1
  fi
}

updated=0
apt_update() {
  if [ "$updated" -eq 0 ]; then
    "${sudo_cmd[@]}" apt-get update -qq
    updated=1
  fi
}

export DEBIAN_FRONTEND=noninteractive

missing=()
for p in "${packages[@]}"; do
  is_installed "$p" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  need_root "${missing[@]}"
  apt_update
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! node_ok; then
  # Debian's own nodejs serves when its version is new enough (Debian 13 and
  # later); Debian 12's is not.
  need_root nodejs
  apt_update
  candidate="$(apt-cache policy nodejs 2>/dev/null | awk '/Candidate:/ { print $2 }')"
  [ "$candidate" = "(none)" ] && candidate=""
  if [ -n "$candidate" ] && dpkg --compare-versions "$candidate" ge 20.19; then
    echo "Installing Node.js $candidate from the Debian packages"
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends nodejs
    # Debian's nodejs comes without npm (other builds bring their own).
    command -v npm >/dev/null 2>&1 || "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends npm
    node_ok && exit 0
    reason="Node.js $candidate is installed from the Debian packages, but the node or npm found first on the PATH is not it."
  else
    reason="This system's nodejs package is ${candidate:-not available}, older than 20.19 (Debian 12 ships Node.js 18)."
  fi
  found="none"
  command -v node >/dev/null 2>&1 && found="$(node --version 2>/dev/null | head -n 1 || true)"
  cat >&2 <<EOF
The front end needs Node.js 20.19 or newer, with npm, on the PATH (node found: ${found:-unknown}).
$reason
Install Node.js 20.19 or newer (Node.js 20 or 22 LTS, from nodejs.org or the NodeSource
packages), make sure its node and npm come first on the PATH, then run make again.
EOF
  exit 1
fi

#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with.
# Non-interactive and idempotent: when everything is present it only checks.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libfmt-dev
  libboost1.81-dev libboost-json1.81-dev libboost-url1.81-dev
  libsqlite3-dev
  libpcre2-dev libicu-dev
  libmpg123-dev libsndfile1-dev libsdl2-dev libfftw3-dev libturbojpeg0-dev
  libarchive-dev zlib1g-dev libbz2-dev libzstd-dev
  lame bzip2 zstd unzip
  libgtk-3-dev libwebkit2gtk-4.1-dev libepoxy-dev libbrotli-dev libx11-dev
  xvfb xauth imagemagick
  # A private session bus for the tests of a second start (dbus-daemon, dbus-run-session).
  dbus-daemon dbus-bin dbus-session-bus-common
  # The only small Debian font with text glyphs of the transport's ⏸ and ⏹; without it they fall
  # back to the colour emoji font and ignore the buttons' colours.
  fonts-symbola
)

# The web interface builds with Node.js and npm. A machine may bring its own Node.js (with
# which Debian's npm package conflicts), so Debian's are added only when a command is missing.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

# The browser tests drive Debian's Chromium (or the one CHROMIUM_PATH names).
if [ -z "${CHROMIUM_PATH:-}" ] && ! command -v chromium >/dev/null 2>&1; then
  packages+=(chromium)
fi

# One query for every package (a query per package costs a noticeable part of a second start).
declare -A installed=()
while read -r status name; do
  if [ "$status" = "ii" ]; then
    installed["$name"]=1
  fi
done < <(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  if [ -z "${installed[$p]:-}" ]; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}; run this script as root to install them." >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs the dependencies, builds the application and starts it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVELLA_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)"
app="$build/host-app/corvella-karaoke"
if [ ! -x "$app" ]; then
  echo "Corvella Karaoke cannot start yet: the host application is not built so far;" >&2
  echo "only its libraries and their tests exist (see README.md)." >&2
  exit 1
fi
exec "$app" "$@"

#!/usr/bin/env bash
# Installs the dependencies, builds the application and starts it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVELLA_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)"
# The program keeps its catalog, "karaoke_catalog.db", in the folder it is started from.
exec "$build/host-app/corvella-karaoke"

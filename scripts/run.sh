#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it. A second start finds
# everything done: the package check passes, the configured build folder is kept, and the build
# finds nothing to do, so the program starts within seconds.
#
# The program is built to build/host-app/corvella-karaoke; it keeps its catalog,
# "karaoke_catalog.db", in the folder it is started from. CORVELLA_JOBS sets the build's
# parallel jobs (default: one per core).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
jobs="${CORVELLA_JOBS:-$(nproc)}"

"$root/scripts/install-deps.sh"
# Configured once: later builds re-run CMake by themselves when a CMake file has changed.
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVELLA_BUILD_TESTS=OFF
fi
cmake --build "$build" -j "$jobs"
exec "$build/host-app/corvella-karaoke"

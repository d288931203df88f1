#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it. A second start finds
# everything done: the package check passes, the configured build folder is kept, and the build
# finds nothing to do, so the program starts within seconds.
#
#   ./scripts/run.sh               build, then start the program
#   ./scripts/run.sh --build-only  build and stop there (CI checks the build this way)
#
# The program is built to build/host-app/corvella-karaoke; it keeps its catalog,
# "karaoke_catalog.db", in the folder it is started from. CORVELLA_JOBS sets the build's
# parallel jobs (default: one per core). Compiler warnings are printed but do not stop this
# build, so that a newer g++ than the one the project is checked with still builds the program;
# CORVELLA_WERROR=ON makes them fail it, as the test command's build always does.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
jobs="${CORVELLA_JOBS:-$(nproc)}"

build_only=false
case "${1:-}" in
  "") ;;
  --build-only) build_only=true ;;
  *)
    echo "usage: $0 [--build-only]" >&2
    exit 2
    ;;
esac

"$root/scripts/install-deps.sh"
# Configured once: later builds re-run CMake by themselves when a CMake file has changed.
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVELLA_BUILD_TESTS=OFF \
    -DCORVELLA_WERROR="${CORVELLA_WERROR:-OFF}"
fi
cmake --build "$build" -j "$jobs"
if [ "$build_only" = true ]; then
  exit 0
fi
exec "$build/host-app/corvella-karaoke"

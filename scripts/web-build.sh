#!/usr/bin/env bash
# Builds the web version into build-web/ (or $QUILLAST_WEB_BUILD_DIR): the libraries from Debian's
# source packages first (scripts/web-deps.sh keeps them in a cache outside the tree), then the game
# with Debian's emscripten. The page and its files end up in build-web/site/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLAST_WEB_BUILD_DIR:-$root/build-web}
jobs=$(nproc 2>/dev/null || echo 2)
command -v emcmake >/dev/null || { echo "web-build: emscripten is not installed (scripts/install-deps.sh installs it)" >&2; exit 2; }
# Emscripten's optimiser needs Debian's node-acorn, which a node from elsewhere does not look for.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
prefix=$(bash "$root/scripts/web-deps.sh" | tail -n1)
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/WebToolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DQUILLAST_WEB_PREFIX="$prefix" >/dev/null
fi
cmake --build "$build" -j "$jobs" --target quillast

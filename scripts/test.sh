#!/usr/bin/env bash
# Installs what is missing, builds the game, the server, the tests and the benchmarks, runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLAST_BUILD_DIR:-$root/build}
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
cd "$build"
ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 2)" --timeout 300
# The web version: built with emscripten and played in headless chromium.
bash "$root/scripts/web-test.sh"

#!/usr/bin/env bash
# Builds the web version and measures it in headless chromium (bench/web/page_figures.mjs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLAST_BUILD_DIR:-$root/build}
bash "$root/scripts/web-build.sh" >/dev/null
bash "$root/tests/web-browser/install.sh"
QUILLAST_SERVER_BIN="$build/server/quillast-server" node "$root/bench/web/page_figures.mjs"

#!/usr/bin/env bash
# Builds the web version and runs its browser tests in Debian's chromium (headless, as a phone).
# Without emscripten or chromium it says so and skips; any other failure fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLAST_BUILD_DIR:-$root/build}
if ! command -v emcmake >/dev/null 2>&1; then
  echo "web tests skipped: emscripten is not installed (scripts/install-deps.sh installs it)"
  exit 0
fi
if ! command -v "${QUILLAST_CHROMIUM:-chromium}" >/dev/null 2>&1; then
  echo "web tests skipped: chromium is not installed (scripts/install-deps.sh installs it)"
  exit 0
fi
bash "$root/scripts/web-build.sh"
bash "$root/tests/web-browser/install.sh"
cd "$root/tests/web-browser"
QUILLAST_SERVER_BIN="$build/server/quillast-server" QUILLAST_WEB_SITE="${QUILLAST_WEB_BUILD_DIR:-$root/build-web}/site" \
  node --test --test-concurrency=1 web.test.mjs

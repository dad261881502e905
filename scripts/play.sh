#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game. Without a display the headless driver runs
# the game for a few seconds and prints what happened.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLAST_BUILD_DIR:-$root/build}
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/app/quillast" --headless --seconds 5 "$@"
fi
exec "$build/app/quillast" "$@"

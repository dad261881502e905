#!/usr/bin/env bash
# What the game window costs: the window-run benchmark under a virtual X display (Xvfb), idle at
# 60 and 30 fps and in drag play, with SDL's software renderer (set SDL_RENDER_DRIVER to compare
# another). Arguments go to every run (for example --seconds 600 for a ten-minute drag run, or
# --data-dir PROFILE to play a copy of a profile on the battle screen: a late-game one is made by
# scripts/late_game_profile.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLAST_BUILD_DIR:-$root/build}
run="$build/bench/bench_window_run"
[ -x "$run" ] || { echo "window_cost: build first ($run missing)"; exit 1; }
export SDL_RENDER_DRIVER=${SDL_RENDER_DRIVER:-software}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
display() {
  if [ -n "${DISPLAY:-}" ] && [ -z "${WINDOW_COST_XVFB:-}" ]; then "$@"; else
    xvfb-run -a -s "-screen 0 1280x1024x24" "$@"; fi
}
display "$run" --idle --fps 60 "$@"
display "$run" --idle --fps 30 "$@"
display "$run" --fps 60 "$@"

#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game. Without a configured server address it
# also starts a local quillast-server for the length of the game. Without a display the headless
# driver runs the game for a few seconds and prints what happened.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLAST_BUILD_DIR:-$root/build}
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"

game="$build/app/quillast"
settings=$("$game" --show-settings "$@")
server=$(printf '%s\n' "$settings" | sed -n 's/^server=//p')
data=$(printf '%s\n' "$settings" | sed -n 's/^data=//p')

server_pid=""
stop_server() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
}
trap stop_server EXIT

args=("$@")
if [ -z "$server" ]; then
  # A server already listening (another game, a developer's) is used as it is.
  if ! (exec 3<>/dev/tcp/127.0.0.1/4050) 2>/dev/null; then
    mkdir -p "$data"
    "$build/server/quillast-server" >>"$data/server.log" 2>&1 &
    server_pid=$!
    for _ in $(seq 1 30); do
      (exec 3<>/dev/tcp/127.0.0.1/4050) 2>/dev/null && break
      kill -0 "$server_pid" 2>/dev/null || { echo "play: the local server did not start (see $data/server.log)"; server_pid=""; break; }
      sleep 0.1
    done
    [ -n "$server_pid" ] && echo "play: local server on 127.0.0.1 (log: $data/server.log)"
  fi
  args+=(--server 127.0.0.1)
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  "$game" --headless --seconds 5 "${args[@]}"
else
  "$game" "${args[@]}"
fi

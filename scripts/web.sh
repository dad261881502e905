#!/usr/bin/env bash
# Builds the web version when needed and serves it: the game server on 127.0.0.1 serves the page
# over HTTP and its WebSocket at /ws on one port. The first line printed is
# "serving at http://127.0.0.1:PORT/"; the server runs until this script is stopped.
# Usage: bash scripts/web.sh [--port N] [--no-build]   (--port 0 picks a free port)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLAST_BUILD_DIR:-$root/build}
web=${QUILLAST_WEB_BUILD_DIR:-$root/build-web}
port=8000
do_build=1
while [ $# -gt 0 ]; do
  case "$1" in
    --port) port=${2:?--port needs a number}; shift 2 ;;
    --port=*) port=${1#--port=}; shift ;;
    --no-build) do_build=0; shift ;;
    *) echo "usage: bash scripts/web.sh [--port N] [--no-build]" >&2; exit 2 ;;
  esac
done

if [ $do_build = 1 ]; then
  mkdir -p "$web"
  log="$web/web-build.log"
  # The building is told on standard error, so the address stays the first line of the output.
  {
    bash "$root/scripts/install-deps.sh"
    [ -x "$build/server/quillast-server" ] || bash "$root/scripts/build.sh"
    bash "$root/scripts/web-build.sh"
  } >"$log" 2>&1 || { tail -n 30 "$log" >&2; echo "web: the build failed (whole log: $log)" >&2; exit 1; }
fi
[ -f "$web/site/quillast.wasm" ] || { echo "web: no web build in $web/site (run without --no-build)" >&2; exit 1; }
[ -x "$build/server/quillast-server" ] || { echo "web: no server at $build/server/quillast-server" >&2; exit 1; }

data=${XDG_DATA_HOME:-$HOME/.local/share}/quillast/web-server
mkdir -p "$data"
out=$(mktemp)
server_pid=""
stop() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -f "$out"
}
trap stop EXIT
trap 'exit 130' INT TERM
# Its TCP ports are left to the system (0): the page needs only the web port.
"$build/server/quillast-server" --address 127.0.0.1 --ports 0 --web-port "$port" --web-root "$web/site" \
  --db "$data/server.db" >"$out" 2>&1 &
server_pid=$!
url=""
for _ in $(seq 1 100); do
  url=$(sed -n 's|^quillast-server web on \(http://[^ ]*\).*$|\1|p' "$out" | head -n1)
  [ -n "$url" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$url" ]; then
  cat "$out" >&2
  echo "web: the server did not start" >&2
  exit 1
fi
echo "serving at $url"
tail -n +1 -f "$out" --pid "$server_pid" &
wait "$server_pid"

#!/usr/bin/env bash
# Installs the stock WebSocket client's packages (npm ci from the lock file) when they are missing.
# Exits non-zero with a reason when node, npm or the registry are not to be had; the tests that
# need the client then skip.
set -euo pipefail
cd "$(dirname "$0")"
command -v node >/dev/null || { echo "node is not installed"; exit 2; }
command -v npm >/dev/null || { echo "npm is not installed"; exit 2; }
exec 9>.install.lock
flock 9
if [ -f node_modules/ws/package.json ] && [ -f node_modules/pomelo-protocol/package.json ]; then exit 0; fi
npm ci --ignore-scripts --no-audit --no-fund --loglevel=error

#!/usr/bin/env bash
# Installs a test tool's npm packages (npm ci from its lock file) when they are missing.
# Usage: npm_ci.sh DIR PACKAGE...  (the packages whose presence means it is installed)
# Exits non-zero with a reason when node, npm or the registry are not to be had; the tests that
# need the tool then skip.
set -euo pipefail
cd "$1"
shift
command -v node >/dev/null || { echo "node is not installed"; exit 2; }
command -v npm >/dev/null || { echo "npm is not installed"; exit 2; }
exec 9>.install.lock
flock 9
missing=0
for p in "$@"; do [ -f "node_modules/$p/package.json" ] || missing=1; done
if [ "$missing" = 0 ]; then exit 0; fi
npm ci --ignore-scripts --no-audit --no-fund --loglevel=error

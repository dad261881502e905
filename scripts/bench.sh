#!/usr/bin/env bash
# Builds and runs every benchmark program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLAST_BUILD_DIR:-$root/build}
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done

#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-san/ (or
# $QUILLAST_SAN_DIR) and runs the whole suite RUNS times in a row (default 1), stopping at the
# first red run. Too slow for CI on two cores (see README), so it is run by hand before a release.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLAST_SAN_DIR:-$root/build-san}
runs=${1:-1}
QUILLAST_BUILD_DIR=$build bash "$root/scripts/build.sh" -DQUILLAST_SANITIZE=ON
for ((i = 1; i <= runs; i++)); do
  start=$(date +%s)
  if ! ctest --test-dir "$build" -j "$(nproc 2>/dev/null || echo 2)" --timeout 600 --output-on-failure >"$build/run-$i.log" 2>&1; then
    grep -E '\(Failed\)|Timeout|runtime error|ERROR: AddressSanitizer' "$build/run-$i.log" | head -20
    echo "sanitizer run $i of $runs: FAILED (log: $build/run-$i.log)"
    exit 1
  fi
  echo "sanitizer run $i of $runs: $(grep -o '[0-9]*% tests passed, 0 tests failed out of [0-9]*' "$build/run-$i.log") in $(($(date +%s) - start)) s"
done

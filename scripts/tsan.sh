#!/usr/bin/env bash
# Builds the server, the Pomelo transport and the online client with ThreadSanitizer into
# build-tsan/ (or $QUILLAST_TSAN_DIR) and runs their tests RUNS times in a row (default 1). Races
# are written to build-tsan/races/run-N.*; a run with any, or with a failed test, stops the loop.
# scripts/tsan.supp holds the suppressions, each with its reason.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLAST_TSAN_DIR:-$root/build-tsan}
runs=${1:-1}
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLAST_TSAN=ON >/dev/null
cmake --build "$build" -j "$jobs" --target test_server test_pomelo test_online quillast-server
mkdir -p "$build/races"
for ((i = 1; i <= runs; i++)); do
  start=$(date +%s)
  rm -f "$build/races/run-$i".*
  # The servers the tests start are built the same way and write their races there too.
  export TSAN_OPTIONS="log_path=$build/races/run-$i second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp"
  ok=1
  ctest --test-dir "$build" -E _NOT_BUILT -j "$jobs" --timeout 600 --output-on-failure >"$build/run-$i.log" 2>&1 || ok=0
  races=$(cat "$build/races/run-$i".* 2>/dev/null | grep -c '^WARNING: ThreadSanitizer' || true)
  echo "tsan run $i of $runs: $(grep -o '[0-9]*% tests passed, [0-9]* tests\? failed out of [0-9]*' "$build/run-$i.log"), $races reports in $(($(date +%s) - start)) s"
  if [ "$ok" = 0 ] || [ "$races" -gt 0 ]; then
    grep -E '\(Failed\)|Timeout' "$build/run-$i.log" | head -20
    grep -h -A3 '^WARNING: ThreadSanitizer' "$build/races/run-$i".* 2>/dev/null | head -40
    echo "tsan run $i of $runs: FAILED (log: $build/run-$i.log, races: $build/races/)"
    exit 1
  fi
done

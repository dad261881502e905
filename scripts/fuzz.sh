#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ (or $QUILLAST_FUZZ_DIR) and runs each
# for SECONDS (default 60), one after another. Corpora grow in build-fuzz/corpus/<target>, seeded
# from fuzz/regressions/<target>; a crash leaves its input in build-fuzz/crashes/<target>.
# Prints, per target, the inputs executed and the crashes found; exits 1 when any target crashed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLAST_FUZZ_DIR:-$root/build-fuzz}
seconds=${1:-60}
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLAST_FUZZ=ON -DQUILLAST_TESTS=OFF \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang >/dev/null || exit 2
targets=(package message handshake websocket http scene tables settings number_text save store)
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}" >/dev/null || exit 2
failed=0
printf '%-12s %12s %8s\n' target executions crashes
for t in "${targets[@]}"; do
  corpus=$build/corpus/$t crashes=$build/crashes/$t
  mkdir -p "$corpus" "$crashes"
  [ -d "$root/fuzz/regressions/$t" ] && cp -n "$root/fuzz/regressions/$t"/* "$corpus"/ 2>/dev/null
  log=$build/fuzz_$t.log
  # -fork keeps going past a crash, so one run counts every crash it finds.
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -artifact_prefix="$crashes/" "$corpus" >"$log" 2>&1
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | awk '{s+=$2} END {print s+0}')
  [ "$execs" = 0 ] && execs=$(grep -o 'exec/s\?: *[0-9]*\|#[0-9]*' "$log" | tail -1 | tr -dc '0-9')
  found=$(find "$crashes" -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) | wc -l)
  printf '%-12s %12s %8s\n' "$t" "${execs:-?}" "$found"
  [ "$found" -gt 0 ] && failed=1
done
exit $failed

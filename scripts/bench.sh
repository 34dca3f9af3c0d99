#!/usr/bin/env bash
# Release build of the benchmarks, then every bench_* executable and every bench/*/*.sh script.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DZELQOR_TESTS=OFF -DZELQOR_BENCH=ON -DZELQOR_SANITIZE=OFF >/dev/null
cmake --build "$root/build-bench"
for bench in "$root"/build-bench/benchmarks/bench_*; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
done
for script in "$root"/bench/*/*.sh; do
  [ -x "$script" ] || continue
  echo "== $script"
  "$script"
done

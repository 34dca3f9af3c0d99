#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UBSan) and runs each one for
# FUZZ_SECONDS (default 60) on its own corpus folder under build-fuzz/corpus/, seeded from
# fuzz/seeds/<name>/. `make test` runs it with FUZZ_SECONDS=2 and FUZZ_QUIET=1, so that the targets
# keep building: each run's output then goes to build-fuzz/logs/ and is shown only when it fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${FUZZ_SECONDS:-60}"
jobs="${ZELQOR_JOBS:-$(nproc)}"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZELQOR_TESTS=OFF -DZELQOR_FUZZ=ON -DZELQOR_SANITIZE=ON >/dev/null
# Only the fuzz targets and what they use: the rest of the program has its own builds.
targets=()
for source in "$root"/fuzz/*_fuzz.cpp; do
  stem="$(basename "$source" _fuzz.cpp)"
  targets+=("fuzz_$stem")
done
cmake --build "$root/build-fuzz" -j "$jobs" --target "${targets[@]}"
for name in "${targets[@]}"; do
  fuzzer="$root/build-fuzz/fuzzers/$name"
  corpus="$root/build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "$root/fuzz/seeds/${name#fuzz_}" ] && seeds=("$root/fuzz/seeds/${name#fuzz_}")
  echo "== $name for ${seconds}s"
  if [ "${FUZZ_QUIET:-0}" = 1 ]; then
    mkdir -p "$root/build-fuzz/logs"
    log="$root/build-fuzz/logs/$name.log"
    if ! "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 "$corpus" "${seeds[@]+"${seeds[@]}"}" >"$log" 2>&1; then
      cat "$log"
      exit 1
    fi
    grep -E '^stat::number_of_executed_units' "$log" || true
  else
    "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 "$corpus" "${seeds[@]+"${seeds[@]}"}"
  fi
done

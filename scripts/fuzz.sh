#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UBSan) and runs each one for
# FUZZ_SECONDS (default 60) on its own corpus folder under build-fuzz/corpus/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${FUZZ_SECONDS:-60}"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZELQOR_TESTS=OFF -DZELQOR_FUZZ=ON -DZELQOR_SANITIZE=ON >/dev/null
cmake --build "$root/build-fuzz"
for fuzzer in "$root"/build-fuzz/fuzzers/fuzz_*; do
  name="$(basename "$fuzzer")"
  corpus="$root/build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "$root/fuzz/seeds/${name#fuzz_}" ] && seeds=("$root/fuzz/seeds/${name#fuzz_}")
  echo "== $name for ${seconds}s"
  "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 "$corpus" "${seeds[@]+"${seeds[@]}"}"
done

#!/usr/bin/env bash
# Every test: native tests (AddressSanitizer and UBSan) through CTest, then the page's tests, then
# the browser tests against the release program, then a two-second run of each fuzz target on its
# seeds (so that the targets keep building with clang).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${ZELQOR_JOBS:-$(nproc)}"

cmake -S "$root" -B "$root/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DZELQOR_TESTS=ON -DZELQOR_SANITIZE=ON >/dev/null
cmake --build "$root/build-test" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-test" --output-on-failure -j "$jobs"

if [ -f "$root/frontend/package.json" ]; then
  (cd "$root/frontend" && TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8 npm test --silent)
fi

if [ -f "$root/e2e/package.json" ] && [ -x "$root/build/zelqor" ]; then
  "$root/scripts/e2e.sh"
fi

FUZZ_SECONDS="${FUZZ_SECONDS:-2}" FUZZ_QUIET=1 "$root/scripts/fuzz.sh"

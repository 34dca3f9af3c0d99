#!/usr/bin/env bash
# Every test: native tests (AddressSanitizer and UBSan) through CTest, then the page's tests, then
# the browser tests against the release program, then a two-second run of each fuzz target on its
# seeds (so that the targets keep building with clang). The tests run in a network namespace whose
# only interface is loopback (scripts/isolated.sh): they can reach only the servers they start.
# Parallelism follows the processors this process may run on; ZELQOR_JOBS overrides it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${ZELQOR_JOBS:-$(nproc)}"

cmake -S "$root" -B "$root/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DZELQOR_TESTS=ON -DZELQOR_SANITIZE=ON >/dev/null
cmake --build "$root/build-test" -j "$jobs"
"$root/scripts/isolated.sh" env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-test" --output-on-failure -j "$jobs"

(cd "$root/frontend" && "$root/scripts/isolated.sh" env TZ=UTC LANG=C.UTF-8 LC_ALL=C.UTF-8 npm test --silent)

if [ ! -x "$root/build/zelqor" ]; then
  echo "ERROR: the browser tests need the release program build/zelqor, which is missing;" >&2
  echo "ERROR: run 'make test' (it builds it first) or 'make build'. The browser tests were NOT run." >&2
  exit 1
fi
"$root/scripts/e2e.sh"

FUZZ_SECONDS="${FUZZ_SECONDS:-2}" FUZZ_QUIET=1 "$root/scripts/fuzz.sh"

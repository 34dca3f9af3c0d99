#!/usr/bin/env bash
# Release build of the program: build/zelqor.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZELQOR_TESTS=OFF -DZELQOR_SANITIZE=OFF >/dev/null
cmake --build "$root/build" --target zelqor -j "${ZELQOR_JOBS:-$(nproc)}"

#!/usr/bin/env bash
# Start to first served command (existing workspace) and idle resident memory of the release
# program; prints medians of several starts.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="${ZELQOR_BIN:-$here/../../build-bench/zelqor}"
[ -x "$program" ] || program="$here/../../build/zelqor"
exec node "$here/startup.mjs" "$program"

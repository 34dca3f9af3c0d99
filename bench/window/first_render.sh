#!/usr/bin/env bash
# Time from start to the first rendered page in the window, and resident memory at rest, of the
# real program (build-bench/zelqor: its commands, its embedded page, a real workspace) under Xvfb.
# One unmeasured start creates the workspace; then RUNS (default 5) measured starts open it.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
probe="$root/build-bench/benchmarks/window_first_render"
program="${ZELQOR_BIN:-$root/build-bench/zelqor}"
runs="${RUNS:-5}"
[ -x "$probe" ] || { echo "build the benchmarks first (scripts/bench.sh)" >&2; exit 1; }
[ -x "$program" ] || { echo "build the program first (scripts/bench.sh)" >&2; exit 1; }

data_home="$(mktemp -d)"
results="$(mktemp)"
trap 'rm -rf "$data_home" "$results"' EXIT
run_once() {
  XDG_DATA_HOME="$data_home" NO_AT_BRIDGE=1 NO_COLOR=1 ZELQ_AUDIT_LOG= \
    xvfb-run --auto-servernum --server-args="-screen 0 1600x1000x24" "$probe" "$program"
}
run_once >/dev/null
for _ in $(seq "$runs"); do
  run_once | tee -a "$results"
done
for figure in first_render_ms rss_rest_kib rss_rest_with_helpers_kib; do
  grep "^$figure " "$results" | awk '{print $2}' | sort -n |
    awk -v name="$figure" '{v[NR]=$1} END {printf "median %s %s (of %d runs)\n", name, v[int((NR+1)/2)], NR}'
done

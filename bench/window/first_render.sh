#!/usr/bin/env bash
# Time from start to the first rendered page in the window, and resident memory at rest, under
# Xvfb with the built page (frontend/dist). Runs the release build from scripts/bench.sh five
# times and prints each run and the medians.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
program="$root/build-bench/benchmarks/window_first_render"
page="$root/frontend/dist"
runs="${RUNS:-5}"
[ -x "$program" ] || { echo "build the benchmarks first (scripts/bench.sh)" >&2; exit 1; }
[ -f "$page/index.html" ] || { echo "build the page first (scripts/build-frontend.sh)" >&2; exit 1; }

results="$(mktemp)"
trap 'rm -f "$results"' EXIT
for _ in $(seq "$runs"); do
  # The start time is taken as late as possible before the program itself starts: the X server
  # is already up, so its start-up is not counted.
  NO_AT_BRIDGE=1 xvfb-run --auto-servernum --server-args="-screen 0 1600x1000x24" \
    bash -c 'exec "$0" "$(date +%s%N)" "$1"' "$program" "$page" | tee -a "$results"
done
for figure in mounted_ms first_render_ms rss_rest_kib rss_rest_anon_kib rss_rest_with_helpers_kib; do
  grep "^$figure " "$results" | awk '{print $2}' | sort -n |
    awk -v name="$figure" '{v[NR]=$1} END {printf "median %s %s (of %d runs)\n", name, v[int((NR+1)/2)], NR}'
done

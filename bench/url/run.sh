#!/usr/bin/env bash
# Native URL parsing next to Node's URL class on the same crawl URL list, in the same run:
# median URLs per second of each and their ratio.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
bench="$root/build-bench/benchmarks/bench_url"
if [ ! -x "$bench" ]; then
  cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DZELQOR_TESTS=OFF -DZELQOR_BENCH=ON -DZELQOR_SANITIZE=OFF >/dev/null
  cmake --build "$root/build-bench" --target bench_url -j3 >/dev/null
fi

native_json="$("$bench" --benchmark_filter='^BM_ParseAndSerializeCrawlUrls$' \
  --benchmark_repetitions=10 --benchmark_report_aggregates_only=true --benchmark_format=json)"
native="$(printf '%s' "$native_json" | node -e '
  let text = ""; process.stdin.on("data", (d) => (text += d)).on("end", () => {
    const run = JSON.parse(text).benchmarks.find((b) => b.aggregate_name === "median");
    console.log(Math.round(run.items_per_second));
  });')"
node_rate="$(node "$here/url_node_bench.mjs")"

echo "URL parse + serialise, crawl URL list (median URLs per second)"
echo "  native (bench_url):  $native"
echo "  node $(node --version) URL:  $node_rate"
node -e "console.log('  ratio native/node:   ' + ($native / $node_rate).toFixed(2))"

// A site crawl of a generated 1000-page local site at 20 requests per second with 4 transfers at
// a time, through the real pacing: its wall time against the pacing floor (1000 pages ÷ 20 per
// second = 50 s) and the process's peak resident memory. Run it on its own for the memory figure:
// the peak is the process's, whatever else ran before.

#include <benchmark/benchmark.h>

#include <chrono>

#include "generated_site.hpp"

namespace {

using namespace zelqor;

constexpr float kRate = 20.0F;
constexpr std::uint32_t kTransfers = 4;

void BM_PacedSiteCrawl1000Pages(benchmark::State& state) {
  bench::GeneratedSite site;
  double ratio = 0.0;
  std::size_t pages = 0;
  double rss_before = 0.0;
  for (auto _ : state) {
    rss_before = bench::current_rss_mib();
    auto db = bench::crawl_workspace();
    const audit::SiteCrawlConfig config = site.crawl_config(kTransfers, kRate);
    audit::WakeablePacing pacing(nullptr, 1, {});
    const auto start = std::chrono::steady_clock::now();
    const auto result = audit::crawl_site(config, 1, *db, audit::CrawlEnvironment{pacing, {}, {}});
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    pages = result ? result->pages.size() : 0;
    ratio = wall.count() / (static_cast<double>(pages) / kRate);
    benchmark::DoNotOptimize(result);
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["wall_over_pacing_floor"] = ratio;
  state.counters["peak_rss_MiB"] = bench::peak_rss_mib();
  // The process before the crawl: libraries, the generated site's pages and its server.
  state.counters["rss_before_crawl_MiB"] = rss_before;
}

BENCHMARK(BM_PacedSiteCrawl1000Pages)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

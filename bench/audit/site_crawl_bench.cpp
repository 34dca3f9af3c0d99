// The site crawl without its pacing wait (switched off through the pacing seam), 8 transfers at
// a time over a generated 1000-page local site served from memory, beside a bare loop that
// fetches and extracts the same 1000 pages on 8 threads with no frontier, batches or progress
// writes, and the same loop on one thread: pages per second of each, and the ratios. Then the analysis and the storage of that
// crawl's 1000 records into a workspace database file.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "audit/run_evidence.hpp"
#include "audit/site_analysis.hpp"
#include "audit/site_audit_storage.hpp"
#include "crawler/crawl_page.hpp"
#include "db/workspace.hpp"
#include "generated_site.hpp"

namespace {

using namespace zelqor;

constexpr std::uint32_t kTransfers = 8;

// A pacing that never waits.
class NoPause final : public audit::CrawlPacing {
 public:
  [[nodiscard]] Clock::time_point now() const override { return Clock::now(); }
  void pause(Clock::duration) override {}
};

audit::SiteCrawlResult unpaced_crawl(const bench::GeneratedSite& site) {
  auto db = bench::crawl_workspace();
  NoPause pacing;
  return *audit::crawl_site(site.crawl_config(kTransfers, 20.0F), 1, *db, audit::CrawlEnvironment{pacing, {}, {}});
}

// Fetch and extract every URL on `threads` threads pulling from one counter.
std::size_t bare_fetch_and_parse(const std::vector<url::Url>& urls, std::size_t threads) {
  const std::shared_ptr<const crawler::HttpClient> client = crawler::build_http_client("zelqor/0.1").value();
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> parsed{0};
  std::vector<std::jthread> workers;
  for (std::size_t t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (std::size_t i = next++; i < urls.size(); i = next++) {
        if (crawler::fetch_crawl_page(client, urls[i], 1, false).parsed) ++parsed;
      }
    });
  }
  workers.clear();
  return parsed;
}

void BM_UnpacedCrawlBesideBareLoop(benchmark::State& state) {
  bench::GeneratedSite site;
  double crawl_rate = 0.0;
  double bare_rate = 0.0;
  double alone_rate = 0.0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const audit::SiteCrawlResult result = unpaced_crawl(site);
    const std::chrono::duration<double> crawl_wall = std::chrono::steady_clock::now() - start;

    std::vector<url::Url> urls;
    for (const crawler::CrawledPage& page : result.pages) urls.push_back(page.requested_url);
    start = std::chrono::steady_clock::now();
    const std::size_t parsed = bare_fetch_and_parse(urls, kTransfers);
    const std::chrono::duration<double> bare_wall = std::chrono::steady_clock::now() - start;

    start = std::chrono::steady_clock::now();
    const std::size_t parsed_alone = bare_fetch_and_parse(urls, 1);
    const std::chrono::duration<double> alone_wall = std::chrono::steady_clock::now() - start;

    crawl_rate = static_cast<double>(result.pages.size()) / crawl_wall.count();
    bare_rate = static_cast<double>(parsed) / bare_wall.count();
    alone_rate = static_cast<double>(parsed_alone) / alone_wall.count();
  }
  state.counters["crawl_pages_per_s"] = crawl_rate;
  state.counters["bare_pages_per_s"] = bare_rate;
  state.counters["crawl_over_bare"] = crawl_rate / bare_rate;
  // The same loop on one thread: what the crawl's concurrency buys.
  state.counters["bare_1_thread_pages_per_s"] = alone_rate;
  state.counters["crawl_over_bare_1_thread"] = crawl_rate / alone_rate;
}

BENCHMARK(BM_UnpacedCrawlBesideBareLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_AnalyzeAndStore1000Pages(benchmark::State& state) {
  bench::GeneratedSite site;
  const audit::SiteCrawlResult crawl = unpaced_crawl(site);
  const url::Url root = url::Url::parse(site.url("/")).value();
  const std::filesystem::path data_dir = std::filesystem::temp_directory_path() / "zelqor-bench-site-analysis";
  std::filesystem::remove_all(data_dir);
  std::filesystem::create_directories(data_dir);
  db::DbState db(db::open_workspace_database(data_dir).value());
  test_support::run_sql(db, "INSERT INTO targets (id, root_url) VALUES (1, 'http://127.0.0.1/')");

  std::int64_t run_id = 0;
  double analysis_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++run_id;
    test_support::run_sql(db, "INSERT INTO runs (id, target_id, mode) VALUES (?1, 1, 'x')", run_id);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    const audit::SiteAnalysis analysis = audit::analyze_site(run_id, root, crawl, settings::ScoringWeights{}, true);
    analysis_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    const std::string evidence = audit::evidence_json(analysis.evidence).value();
    if (!audit::store_site_audit(db, run_id, crawl, analysis, settings::ScoringWeights{}, true, evidence).ok()) {
      state.SkipWithError("store_site_audit failed");
      break;
    }
  }
  state.counters["pages"] = static_cast<double>(crawl.pages.size());
  state.counters["analysis_ms"] = analysis_ms / static_cast<double>(state.iterations());
  state.counters["link_rows"] = std::stod(test_support::query_cell(db, "SELECT COUNT(*) FROM page_links WHERE run_id = 1"));
  state.counters["finding_rows"] = std::stod(test_support::query_cell(db, "SELECT COUNT(*) FROM findings WHERE run_id = 1"));
  std::filesystem::remove_all(data_dir);
}

BENCHMARK(BM_AnalyzeAndStore1000Pages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

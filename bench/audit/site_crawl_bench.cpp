// The site crawl without its pacing wait (switched off through the pacing seam), 8 transfers at
// a time over a generated 1000-page local site served from memory, beside bare loops over the
// same 1000 pages that run the crawl's own page task (fetch, extraction, body figures) on 8
// threads with no robots.txt, sitemaps, frontier or progress writes: one where each thread takes
// the next page as soon as it is free, one in batches of 8 that each wait for their slowest page,
// as the crawl's batches do. After a warm-up round, the three run in turn, several rounds; the
// counters are medians over the rounds, the ratios taken round by round. Then the analysis and
// the storage of that crawl's 1000 records into a workspace database file.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <filesystem>
#include <functional>
#include <numeric>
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
constexpr int kRounds = 5;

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

// The crawl's page task, as crawl_site runs it.
std::size_t visit(const std::shared_ptr<const crawler::HttpClient>& client, const url::Url& url) {
  const audit::CrawlRecord record(crawler::fetch_crawl_page(client, url, 1, false));
  return record.parsed ? 1 : 0;
}

// Every URL on `threads` threads, each taking the next URL as soon as it is free. `task_seconds`
// receives each URL's task time.
std::size_t bare_free_running(const std::vector<url::Url>& urls, std::size_t threads,
                              std::vector<double>& task_seconds) {
  const std::shared_ptr<const crawler::HttpClient> client = crawler::build_http_client("zelqor/0.1").value();
  task_seconds.assign(urls.size(), 0.0);
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> parsed{0};
  std::vector<std::jthread> workers;
  for (std::size_t t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (std::size_t i = next++; i < urls.size(); i = next++) {
        const auto start = std::chrono::steady_clock::now();
        parsed += visit(client, urls[i]);
        task_seconds[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      }
    });
  }
  workers.clear();
  return parsed;
}

// What batches of `width` pages in this order can at best make of the machine: the tasks' total
// time over the time the batches take when each waits for its slowest task, all else free.
double batch_barrier_bound(const std::vector<double>& task_seconds, std::size_t width) {
  double total = 0.0;
  double batches = 0.0;
  for (std::size_t start = 0; start < task_seconds.size(); start += width) {
    const auto end = task_seconds.begin() + static_cast<std::ptrdiff_t>(std::min(task_seconds.size(), start + width));
    const auto begin = task_seconds.begin() + static_cast<std::ptrdiff_t>(start);
    total += std::accumulate(begin, end, 0.0);
    batches += *std::max_element(begin, end);
  }
  return total / (static_cast<double>(width) * batches);
}

// Every URL in batches of `threads`, one URL per thread, each batch waiting for its slowest page
// before the next starts: the crawl's batches with nothing else around them.
std::size_t bare_batched(const std::vector<url::Url>& urls, std::size_t threads) {
  const std::shared_ptr<const crawler::HttpClient> client = crawler::build_http_client("zelqor/0.1").value();
  std::atomic<std::size_t> parsed{0};
  std::barrier batch_end(static_cast<std::ptrdiff_t>(threads));
  std::vector<std::jthread> workers;
  for (std::size_t t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (std::size_t start = 0; start < urls.size(); start += threads) {
        if (start + t < urls.size()) parsed += visit(client, urls[start + t]);
        batch_end.arrive_and_wait();
      }
    });
  }
  workers.clear();
  return parsed;
}

double seconds_of(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_UnpacedCrawlBesideBareLoops(benchmark::State& state) {
  bench::GeneratedSite site;
  std::vector<url::Url> urls;
  for (const audit::CrawlRecord& page : unpaced_crawl(site).pages) urls.push_back(page.requested_url);
  std::vector<double> task_seconds;
  (void)bare_free_running(urls, kTransfers, task_seconds);  // the warm-up round

  std::vector<double> crawl_rates, free_rates, batched_rates, over_free, over_batched, barrier_bounds;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      std::size_t crawled = 0;
      std::size_t free_parsed = 0;
      std::size_t batched_parsed = 0;
      const double crawl_s = seconds_of([&] { crawled = unpaced_crawl(site).pages.size(); });
      const double free_s = seconds_of([&] { free_parsed = bare_free_running(urls, kTransfers, task_seconds); });
      const double batched_s = seconds_of([&] { batched_parsed = bare_batched(urls, kTransfers); });
      crawl_rates.push_back(static_cast<double>(crawled) / crawl_s);
      free_rates.push_back(static_cast<double>(free_parsed) / free_s);
      batched_rates.push_back(static_cast<double>(batched_parsed) / batched_s);
      over_free.push_back(crawl_rates.back() / free_rates.back());
      over_batched.push_back(crawl_rates.back() / batched_rates.back());
      barrier_bounds.push_back(batch_barrier_bound(task_seconds, kTransfers));
    }
  }
  state.counters["crawl_pages_per_s"] = median(crawl_rates);
  state.counters["bare_pages_per_s"] = median(free_rates);
  state.counters["bare_batched_pages_per_s"] = median(batched_rates);
  state.counters["crawl_over_bare"] = median(over_free);
  state.counters["crawl_over_bare_batched"] = median(over_batched);
  // The most a crawl in batches of 8 could reach of the free-running loop, from its task times.
  state.counters["batch_barrier_bound"] = median(barrier_bounds);
}

BENCHMARK(BM_UnpacedCrawlBesideBareLoops)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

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
  std::vector<double> analysis_ms;
  std::vector<double> storage_ms;
  for (auto _ : state) {
    state.PauseTiming();
    ++run_id;
    test_support::run_sql(db, "INSERT INTO runs (id, target_id, mode) VALUES (?1, 1, 'x')", run_id);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    const audit::SiteAnalysis analysis = audit::analyze_site(run_id, root, crawl, settings::ScoringWeights{}, true);
    const auto t1 = std::chrono::steady_clock::now();
    const std::string evidence = audit::evidence_json(analysis.evidence).value();
    if (!audit::store_site_audit(db, run_id, crawl, analysis, settings::ScoringWeights{}, true, evidence).ok()) {
      state.SkipWithError("store_site_audit failed");
      break;
    }
    const auto t2 = std::chrono::steady_clock::now();
    analysis_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    storage_ms.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  state.counters["pages"] = static_cast<double>(crawl.pages.size());
  if (!analysis_ms.empty()) {
    state.counters["analysis_ms"] = median(analysis_ms);
    state.counters["storage_ms"] = median(storage_ms);
  }
  state.counters["link_rows"] = std::stod(test_support::query_cell(db, "SELECT COUNT(*) FROM page_links WHERE run_id = 1"));
  state.counters["finding_rows"] = std::stod(test_support::query_cell(db, "SELECT COUNT(*) FROM findings WHERE run_id = 1"));
  std::filesystem::remove_all(data_dir);
}

BENCHMARK(BM_AnalyzeAndStore1000Pages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);

}  // namespace

BENCHMARK_MAIN();

// Fetch and extract 1000 pages from a local scripted server, four transfers at once through one
// shared client, as a site crawl does: pages per second and the process's peak memory. A warm-up
// round (connections, caches, the first allocations) runs before the measured ones, and the
// measurement repeats five times; a page that fails stops the benchmark.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <thread>
#include <vector>

#include "crawler/crawl_page.hpp"
#include "page_corpus.hpp"
#include "support/scripted_http_server.hpp"

namespace {

using zelqor::test_support::ScriptedHttpServer;
using zelqor::test_support::ScriptedResponse;

constexpr int kPages = 1000;
constexpr int kConcurrentTransfers = 4;
constexpr int kWarmUpPages = 100;

double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_FetchAndExtract1000Pages(benchmark::State& state) {
  ScriptedHttpServer server;
  std::vector<std::string> pages = zelqor::bench::PageWriter(7).corpus(50, 30'000, 80'000);
  // Pages are served from the corpus by number, so the server holds only the 50 distinct pages.
  server.otherwise([&pages](const zelqor::test_support::ReceivedRequest& request) {
    std::size_t number = std::stoul(request.target.substr(request.target.rfind('/') + 1));
    return ScriptedResponse::html(pages[number % pages.size()]);
  });
  std::shared_ptr<const zelqor::crawler::HttpClient> client =
      zelqor::crawler::build_http_client("zelqor/0.1").value();

  // Fetches pages [0, count) with four workers; returns how many failed.
  const auto fetch_round = [&](int count) {
    std::atomic<int> next{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kConcurrentTransfers; ++w) {
      workers.emplace_back([&] {
        for (int i = next++; i < count; i = next++) {
          std::string target = "/page/";
          target += std::to_string(i);
          auto url = zelqor::url::Url::parse(server.url(target)).value();
          auto record = zelqor::crawler::fetch_crawl_page(client, std::move(url), 1, false);
          if (!record.parsed) ++failed;
        }
      });
    }
    for (auto& worker : workers) worker.join();
    return failed.load();
  };

  if (fetch_round(kWarmUpPages) != 0) {
    state.SkipWithError("the warm-up round could not fetch its pages");
    return;
  }
  for (auto _ : state) {
    if (const int failed = fetch_round(kPages); failed != 0) {
      state.SkipWithError((std::to_string(failed) + " pages failed").c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kPages);
  state.counters["pages_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kPages), benchmark::Counter::kIsRate);
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}

BENCHMARK(BM_FetchAndExtract1000Pages)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

}  // namespace

BENCHMARK_MAIN();

// A backlink discovery of 250 pages over 30 fixture hosts on 127.0.0.2 .. 127.0.0.31, with the
// pause between batches set to 0: pages per second and the process's peak memory (the fixture
// servers run in the same process; rss_before_MiB is the figure before the first discovery).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "backlinks/address_policy.hpp"
#include "backlinks/discovery_crawl.hpp"
#include "backlinks/discovery_store.hpp"
#include "support/scripted_http_server.hpp"
#include "support/test_workspace.hpp"

namespace {

using zelqor::test_support::ReceivedRequest;
using zelqor::test_support::ScriptedHttpServer;
using zelqor::test_support::ScriptedResponse;

constexpr int kFirstHost = 2;
constexpr int kHosts = 30;
constexpr std::uint32_t kBudget = 250;
// Each fixture page links to 15 further pages, and any /pN is served, so a fixture site never runs
// out of pages to follow.
constexpr int kLinksPerPage = 15;

// ru_maxrss is the process's peak resident size so far, in kilobytes on Linux, so dividing by 1024
// gives MiB; being a peak it never falls, so a later reading can only equal or exceed an earlier
// one.
double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A page of about 12 KB: text, links to the next pages of its own site, and on every third page
// a link to the audited site.
std::string fixture_page(int number, const std::string& site_url) {
  std::string html = "<!doctype html><html><head><title>Page " + std::to_string(number) + "</title></head><body>";
  for (int paragraph = 0; paragraph < 20; ++paragraph) {
    html += "<p>Local news, reviews and listings for the neighbourhood, updated every week by the editors. "
            "Readers recommend bakeries, cafes, repair shops and markets in every district.</p>";
  }
  html += "<ul>";
  // Page n links to /p(15n+1) through /p(15n+15): page 0 to p1..p15, page 2 to p31..p45, so no two
  // pages share a link and each site is a tree under /p0.
  for (int link = 1; link <= kLinksPerPage; ++link) {
    html += "<li><a href=\"/p" + std::to_string(number * kLinksPerPage + link) + "\">Story " +
            std::to_string(link) + "</a></li>";
  }
  html += "</ul>";
  // Pages 0, 3, 6 and so on carry the link to the audited site, including each host's /p0, which
  // the audited site's root links to.
  if (number % 3 == 0) html += "<p>Recommended: <a href=\"" + site_url + "\">the bakery</a></p>";
  return html + "</body></html>";
}

void BM_Discovery250PagesOver30Hosts(benchmark::State& state) {
  ScriptedHttpServer site("127.0.0.1");
  std::vector<std::unique_ptr<ScriptedHttpServer>> hosts;
  std::string root = "<html><body>";
  for (int n = kFirstHost; n < kFirstHost + kHosts; ++n) {
    auto& server = hosts.emplace_back(std::make_unique<ScriptedHttpServer>("127.0.0." + std::to_string(n)));
    server->on("/robots.txt", ScriptedResponse::with_type("text/plain", "User-agent: *\nDisallow: /private\n"));
    const std::string site_url = site.url("/");
    server->otherwise([site_url](const ReceivedRequest& request) {
      // substr(2) drops the leading "/p", so a request for /p47 is served page 47.
      return ScriptedResponse::html(fixture_page(std::stoi(request.target.substr(2)), site_url));
    });
    root += "<a href=\"" + server->url("/p0") + "\">Partner</a>";
  }
  site.on("/", ScriptedResponse::html(root + "</body></html>"));

  zelqor::backlinks::DiscoveryOptions options;
  options.batch_pause = std::chrono::milliseconds(0);
  // Any peer whose first octet is 127 is admitted besides public addresses, so the loopback
  // fixture hosts can be fetched.
  options.address_policy = [](const zelqor::http::PeerAddress& address) {
    return address.bytes[0] == 127 || zelqor::backlinks::is_public_address(address);
  };
  options.interface_addresses = [] { return std::vector<zelqor::http::PeerAddress>(); };
  zelqor::StopSignal stop;
  const double rss_before = peak_rss_mib();

  std::int64_t pages = 0;
  std::int64_t failures = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh workspace each round holds exactly one discovery row, which the query after the
    // discovery reads; its set-up stays outside the timing.
    auto db = zelqor::test_support::make_test_workspace();
    zelqor::test_support::run_sql(*db, "INSERT INTO targets (root_url) VALUES (?1)", site.url("/"));
    const std::int64_t id = zelqor::backlinks::insert_pending_discovery(*db, 1, kBudget).value();
    state.ResumeTiming();

    // A failed discovery is counted, not fatal: its scanned pages are still read and added.
    if (!zelqor::backlinks::discover_backlinks(*db, options, {id, 1, kBudget}, stop).ok()) ++failures;

    state.PauseTiming();
    pages += std::stoll(zelqor::test_support::query_cell(*db, "SELECT pages_scanned FROM backlink_discoveries"));
    state.ResumeTiming();
  }
  // kIsRate divides the page total by the measured time, which excludes the paused set-up and
  // queries.
  state.counters["pages_per_second"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
  state.counters["pages_per_discovery"] = static_cast<double>(pages) / static_cast<double>(state.iterations());
  state.counters["rss_before_MiB"] = rss_before;
  state.counters["peak_rss_MiB"] = peak_rss_mib();
  state.counters["failures"] = static_cast<double>(failures);
}

BENCHMARK(BM_Discovery250PagesOver30Hosts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

// The readers the page calls when a finished site crawl is opened, against a workspace file that
// holds two site runs at the page budget (1000 pages and 20,000 findings each, about 16 MB). Each
// iteration is the whole command as the page gets it: the owner rule, the reads under the lock,
// and the reply built and written as JSON text.
//  - BM_GetRunPages: the pages view of one run (goal 20 ms);
//  - BM_GetFindings: every finding of one run (goal 50 ms);
//  - BM_GetRunComparison: the second run against the first (goal 20 ms).
// Argument 0 reads the workspace as the program opens it (a 32 MiB page cache); argument 1 sets
// SQLite's own default back first (a 2 MB cache), to show what the connection's setting saves.
// BM_GetFindingsAsValues is the findings command as it was before its reply was written straight
// from the rows: the findings read as values under the lock, then their reply text;
// BM_FindingsRead and BM_FindingsReplyText split that into its two halves.
// BM_GetFindingsCall is the same findings as the page meets them: a call over loopback to the page
// server, through the command table, the reply envelope and the HTTP answer, until the client has
// the whole body (in memory it keeps from call to call).
// The process sets up its allocator as the program does at start, and the findings benchmarks
// count the page faults of a call ("faults"): fresh memory for a reply of megabytes is faulted in
// page by page, which on some machines costs more than writing the reply.
//
// The lists and readers the page polls or opens, on workspaces that years of audits have filled,
// made of plain rows as the runs leave them (the lists read no page, so the runs carry none):
//  - BM_ListSitesOfOneSite/N: the site list of a workspace whose one site has N runs;
//  - BM_ListSitesYearOfWork: 300 sites, the busiest with 50 site runs, the other 299 with 10,000
//    single-page runs between them;
//  - BM_ListRunsOfBusySite/N, BM_GetRunComparisonOfBusySite/N and BM_GetLinkInsightsOfBusySite/N:
//    the History tab's run list, the report's comparison of the newest run with its baseline and
//    the link totals, of a site with N runs among those 300 sites.

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/command_table.hpp"
#include "app/setup.hpp"
#include "backlinks/commands.hpp"
#include "base/free_memory.hpp"
#include "bench_workspace.hpp"
#include "bridge/dispatch.hpp"
#include "bridge/page_server.hpp"
#include "runs/commands.hpp"

namespace {

using zelqor::bench::BenchWorkspace;
using Json = nlohmann::ordered_json;

constexpr std::size_t kPages = 1000;
constexpr std::size_t kFindingsPerPage = 20;

// The reply text as the bridge writes a reply value.
std::string reply_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

// Runs 1 and 2 of one site, both done with scores, each with 1000 scored pages and 20 findings
// per page (codes from a pool of 50, so the two runs differ in some codes).
void fill_site_runs(zelqor::db::DbState& db) {
  auto guard = db.lock().value();
  const auto done = guard->execute_batch(
      "INSERT INTO targets (id, root_url) VALUES (1, 'https://big.example/');"
      "INSERT INTO runs (id, target_id, mode, status, completed_at, local_applicable, score_seo, score_geo, "
      "score_generative, score_aeo, score_overall) VALUES "
      "(1, 1, '{\"SiteCrawl\":{\"max_pages\":1000}}', 'done', datetime('now'), 1, 70, 60, 55, 50, 62), "
      "(2, 1, '{\"SiteCrawl\":{\"max_pages\":1000}}', 'done', datetime('now'), 1, 74, 58, 61, 52, 66);"
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1999) "
      "INSERT INTO pages (id, run_id, url, requested_url, status_code, canonical_url, content_type, depth, "
      "response_ms, html_bytes, in_sitemap, indexable, internal_authority, internal_links, external_links, "
      "unique_internal_links, unique_external_links) "
      "SELECT i + 1, 1 + i / 1000, 'https://big.example/section-' || (i % 37) || '/article-' || (i % 1000), "
      "'https://big.example/section-' || (i % 37) || '/article-' || (i % 1000), 200, "
      "'https://big.example/section-' || (i % 37) || '/article-' || (i % 1000), 'text/html; charset=utf-8', "
      "i % 6, 80 + i % 300, 40000 + i * 13 % 60000, i % 2, 1, (i * 7 % 1000) / 10.0, 40 + i % 30, 5 + i % 9, "
      "30 + i % 20, 4 + i % 5 FROM n;"
      "INSERT INTO page_scores (page_id, score_seo, score_local, score_generative, score_aeo, score_overall, "
      "seo_technical, seo_on_page, seo_content, local_nap, local_schema, local_relevance, "
      "generative_extractability, generative_entity_clarity, generative_source_quality, aeo_schema, "
      "aeo_answer_patterns, aeo_entity_coverage) "
      "SELECT id, 40 + id % 60, 30 + id % 70, 20 + id % 80, 50 + id % 50, 35 + id % 65, 60, 70, 80, 40, 50, 60, "
      "70, 80, 90, 30, 40, 50 FROM pages;"
      "WITH RECURSIVE k(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM k WHERE j < 19) "
      "INSERT INTO findings (run_id, page_id, category, severity, code, title, detail, recommendation, evidence) "
      "SELECT p.run_id, p.id, CASE k.j % 5 WHEN 0 THEN 'Technical' WHEN 1 THEN 'Seo' WHEN 2 THEN 'Aeo' "
      "WHEN 3 THEN 'Generative' ELSE 'Local' END, "
      "CASE WHEN k.j % 10 = 0 THEN 'Critical' WHEN k.j % 3 = 0 THEN 'Warning' ELSE 'Info' END, "
      "'RULE_CODE_' || ((k.j + p.run_id * 3 + p.id % 7) % 50), "
      "'The page title is shorter than thirty characters', "
      "'The title of this page has 18 characters; search results show up to about 60, so most of its room "
      "is unused and the page says little about its subject.', "
      "'Write a title of 30 to 60 characters that names the page''s subject first and the site last.', "
      "CASE WHEN k.j % 4 = 0 THEN NULL ELSE '<title>Short title</title>' END "
      "FROM pages p, k;");
  check(done.ok(), "filling the workspace failed");
}

// Minor page faults of the process from construction to count(), per iteration of a benchmark.
class PageFaults {
 public:
  PageFaults() : start_(minor_faults()) {}
  void count(benchmark::State& state) const {
    state.counters["faults"] =
        benchmark::Counter(static_cast<double>(minor_faults() - start_), benchmark::Counter::kAvgIterations);
  }

 private:
  static long minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
  }
  long start_;
};

class SiteRuns {
 public:
  explicit SiteRuns(bool library_defaults)
      : workspace_(library_defaults ? "zelqor-bench-readers-defaults" : "zelqor-bench-readers") {
    fill_site_runs(workspace_.db());
    if (library_defaults) {
      check(workspace_.db().lock().value()->execute_batch("PRAGMA cache_size = -2000").ok(),
            "library defaults");
    }
  }
  zelqor::db::DbState& db() { return workspace_.db(); }
  zelqor::auth::AuthState& auth() { return auth_; }

 private:
  BenchWorkspace workspace_;
  zelqor::auth::AuthState auth_;
};

// One filled workspace per configuration, made on first use and kept for the whole run.
SiteRuns& site_runs(std::int64_t library_defaults) {
  static std::unique_ptr<SiteRuns> runs[2];
  auto& slot = runs[library_defaults != 0 ? 1 : 0];
  if (!slot) slot = std::make_unique<SiteRuns>(library_defaults != 0);
  return *slot;
}

void BM_GetRunPages(benchmark::State& state) {
  SiteRuns& runs = site_runs(state.range(0));
  for (auto _ : state) {
    const auto pages = zelqor::runs::get_run_pages(runs.db(), runs.auth(), 2);
    check(pages.ok() && pages->pages.size() == kPages, "get_run_pages failed");
    benchmark::DoNotOptimize(reply_text(Json(*pages)));
  }
}

void BM_GetFindings(benchmark::State& state) {
  SiteRuns& runs = site_runs(state.range(0));
  const PageFaults faults;
  for (auto _ : state) {
    const auto text = zelqor::runs::get_findings_json_text(runs.db(), runs.auth(), 2);
    check(text.ok() && text->size() > kPages * kFindingsPerPage * 300, "get_findings failed");
    benchmark::DoNotOptimize(text->data());
  }
  faults.count(state);
}

// The two site runs in a workspace the program's own set-up opened, served to the page on
// loopback with the program's command table.
class ServedSiteRuns {
 public:
  ServedSiteRuns()
      : root_(std::filesystem::temp_directory_path() / ("zelqor-bench-served-" + std::to_string(::getpid()))) {
    zelqor::app::SetupInputs inputs;
    inputs.config = zelqor::app::generate_context({});
    inputs.xdg_data_home = root_.c_str();
    auto context = zelqor::app::setup_app(std::move(inputs));
    check(context.ok(), "setting up the application failed");
    context_ = std::move(context).value();
    fill_site_runs(context_->db());
    zelqor::app::register_commands(registry_, *context_);
    dispatcher_ = std::make_unique<zelqor::bridge::Dispatcher>(
        registry_, [this](std::function<void()> job) { context_->runtime().spawn(std::move(job)); });
    server_ = std::make_unique<zelqor::bridge::PageServer>(*dispatcher_, zelqor::bridge::AssetTable{},
                                                           zelqor::bridge::PageServerOptions{0, "bench-token"});
    port_ = server_->bind().value();
    serving_ = std::thread([this] { server_->serve(); });
  }
  ~ServedSiteRuns() {
    server_->stop();
    serving_.join();
    server_.reset();
    dispatcher_.reset();
    context_.reset();
    std::filesystem::remove_all(root_);
  }
  ServedSiteRuns(const ServedSiteRuns&) = delete;
  ServedSiteRuns& operator=(const ServedSiteRuns&) = delete;

  int port() const { return port_; }

 private:
  std::filesystem::path root_;
  std::unique_ptr<zelqor::app::AppContext> context_;
  zelqor::bridge::CommandRegistry registry_;
  std::unique_ptr<zelqor::bridge::Dispatcher> dispatcher_;
  std::unique_ptr<zelqor::bridge::PageServer> server_;
  int port_ = 0;
  std::thread serving_;
};

void BM_GetFindingsCall(benchmark::State& state) {
  static ServedSiteRuns served;
  httplib::Client client("127.0.0.1", served.port());
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  // The client keeps one body across calls, as a page keeps its own memory: the faults counted
  // are the server's.
  std::string body;
  body.reserve(std::size_t{64} * 1024 * 1024);
  httplib::Request request;
  request.method = "POST";
  request.path = "/ipc/get_findings";
  request.headers = {{"X-Zelqor-Token", "bench-token"}, {"Content-Type", "application/json"}};
  request.body = R"({"runId":2})";
  request.content_receiver = [&body](const char* data, std::size_t size, std::uint64_t, std::uint64_t) {
    body.append(data, size);
    return true;
  };
  const PageFaults faults;
  for (auto _ : state) {
    body.clear();
    httplib::Response response;
    httplib::Error error = httplib::Error::Success;
    check(client.send(request, response, error) && response.status == 200 &&
              body.starts_with(R"({"ok":true,"value":[{)") && body.size() > kPages * kFindingsPerPage * 300,
          "the get_findings call failed");
    benchmark::DoNotOptimize(body.data());
  }
  faults.count(state);
}

void BM_GetFindingsAsValues(benchmark::State& state) {
  SiteRuns& runs = site_runs(state.range(0));
  for (auto _ : state) {
    const auto findings = zelqor::runs::get_findings(runs.db(), runs.auth(), 2);
    check(findings.ok() && findings->size() == kPages * kFindingsPerPage, "get_findings failed");
    benchmark::DoNotOptimize(zelqor::runs::findings_json_text(*findings));
  }
}

void BM_GetRunComparison(benchmark::State& state) {
  SiteRuns& runs = site_runs(state.range(0));
  for (auto _ : state) {
    const auto comparison = zelqor::runs::get_run_comparison(runs.db(), runs.auth(), 2);
    check(comparison.ok() && comparison->has_value(), "get_run_comparison failed");
    benchmark::DoNotOptimize(reply_text(Json(**comparison)));
  }
}

void BM_FindingsRead(benchmark::State& state) {
  SiteRuns& runs = site_runs(state.range(0));
  for (auto _ : state) {
    const auto findings = zelqor::runs::get_findings(runs.db(), runs.auth(), 2);
    check(findings.ok() && findings->size() == kPages * kFindingsPerPage, "get_findings failed");
  }
}

void BM_FindingsReplyText(benchmark::State& state) {
  const auto findings = zelqor::runs::get_findings(site_runs(0).db(), site_runs(0).auth(), 2);
  check(findings.ok(), "get_findings failed");
  for (auto _ : state) benchmark::DoNotOptimize(zelqor::runs::findings_json_text(*findings));
}

// N done site runs with scores of target 1, added after what the workspace holds, and the
// target itself unless it is there.
void add_site_runs(zelqor::db::DbState& db, std::int64_t count) {
  auto guard = db.lock().value();
  check(guard->execute("INSERT OR IGNORE INTO targets (id, root_url) VALUES (1, 'https://busy.example/')").ok() &&
            guard->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
                           "INSERT INTO runs (target_id, mode, status, completed_at, local_applicable, score_seo, "
                           "score_geo, score_generative, score_aeo, score_overall) "
                           "SELECT 1, '{\"SiteCrawl\":{\"max_pages\":1000}}', 'done', datetime('now'), 1, "
                           "60 + i % 30, 50, 40 + i % 20, 55, 58 + i % 25 FROM n",
                           count)
                .ok(),
        "adding the site's runs failed");
}

// Sites 2 to 300, with `runs` single-page runs between them in turn, each done with scores.
void add_other_sites(zelqor::db::DbState& db, std::int64_t runs) {
  auto guard = db.lock().value();
  check(guard->execute_batch(
                 "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                 "INSERT INTO targets (id, root_url) SELECT i, 'https://site' || i || '.example/page' FROM n;")
                .ok() &&
            guard->execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 - 1) "
                           "INSERT INTO runs (target_id, mode, status, completed_at, local_applicable, score_seo, "
                           "score_geo, score_generative, score_aeo, score_overall) "
                           "SELECT 2 + i % 299, '\"SingleUrl\"', 'done', datetime('now'), 0, 70, NULL, 60, 50, "
                           "40 + i % 50 FROM n",
                           runs)
                .ok(),
        "adding the other sites failed");
}

// One workspace per shape, made on first use and kept for the whole run.
class Portfolio {
 public:
  enum class Shape { OneSite, AmongOthers };
  Portfolio(Shape shape, std::int64_t site_runs)
      : workspace_(("zelqor-bench-portfolio-" + std::to_string(static_cast<int>(shape)) + "-" +
                    std::to_string(site_runs))
                       .c_str()) {
    if (shape == Shape::AmongOthers) add_other_sites(workspace_.db(), 10'000);
    add_site_runs(workspace_.db(), site_runs);
    auto guard = workspace_.db().lock().value();
    auto newest = guard->query("SELECT MAX(id) FROM runs WHERE target_id = 1").value();
    check(newest.step().value_or(false), "no newest run");
    newest_run_ = newest.read_int64(0).value();
  }
  zelqor::db::DbState& db() { return workspace_.db(); }
  zelqor::auth::AuthState& auth() { return auth_; }
  [[nodiscard]] std::int64_t newest_run() const { return newest_run_; }

  static Portfolio& of(Shape shape, std::int64_t site_runs) {
    static std::map<std::pair<Shape, std::int64_t>, std::unique_ptr<Portfolio>> made;
    auto& slot = made[{shape, site_runs}];
    if (!slot) slot = std::make_unique<Portfolio>(shape, site_runs);
    return *slot;
  }

 private:
  BenchWorkspace workspace_;
  zelqor::auth::AuthState auth_;
  std::int64_t newest_run_ = 0;
};

void list_sites_of(benchmark::State& state, Portfolio& portfolio, std::size_t sites) {
  for (auto _ : state) {
    const auto listed = zelqor::runs::list_sites(portfolio.db(), portfolio.auth());
    check(listed.ok() && listed->size() == sites, "list_sites failed");
    benchmark::DoNotOptimize(reply_text(Json(*listed)));
  }
}

void BM_ListSitesOfOneSite(benchmark::State& state) {
  list_sites_of(state, Portfolio::of(Portfolio::Shape::OneSite, state.range(0)), 1);
}

void BM_ListSitesYearOfWork(benchmark::State& state) {
  list_sites_of(state, Portfolio::of(Portfolio::Shape::AmongOthers, 50), 300);
}

void BM_ListRunsOfBusySite(benchmark::State& state) {
  Portfolio& portfolio = Portfolio::of(Portfolio::Shape::AmongOthers, state.range(0));
  const auto expected = static_cast<std::size_t>(std::min<std::int64_t>(state.range(0), 250));
  for (auto _ : state) {
    const auto runs = zelqor::runs::list_runs(portfolio.db(), portfolio.auth(), 1);
    check(runs.ok() && runs->size() == expected, "list_runs failed");
    benchmark::DoNotOptimize(reply_text(Json(*runs)));
  }
}

void BM_GetRunComparisonOfBusySite(benchmark::State& state) {
  Portfolio& portfolio = Portfolio::of(Portfolio::Shape::AmongOthers, state.range(0));
  for (auto _ : state) {
    const auto comparison = zelqor::runs::get_run_comparison(portfolio.db(), portfolio.auth(), portfolio.newest_run());
    check(comparison.ok() && comparison->has_value() == (state.range(0) > 1), "get_run_comparison failed");
    if (*comparison) benchmark::DoNotOptimize(reply_text(Json(**comparison)));
  }
}

void BM_GetLinkInsightsOfBusySite(benchmark::State& state) {
  Portfolio& portfolio = Portfolio::of(Portfolio::Shape::AmongOthers, state.range(0));
  for (auto _ : state) {
    const auto insights = zelqor::backlinks::get_link_insights(portfolio.db(), portfolio.auth(), 1);
    check(insights.ok(), "get_link_insights failed");
    benchmark::DoNotOptimize(reply_text(Json(*insights)));
  }
}

BENCHMARK(BM_GetRunPages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_GetFindings)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_GetFindingsCall)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_GetFindingsAsValues)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_GetRunComparison)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_FindingsRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_FindingsReplyText)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_ListSitesOfOneSite)->Arg(1)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)
    ->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_ListSitesYearOfWork)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_ListRunsOfBusySite)->Arg(1)->Arg(4000)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(BM_GetRunComparisonOfBusySite)->Arg(2)->Arg(4000)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK(BM_GetLinkInsightsOfBusySite)->Arg(1)->Arg(4000)->Unit(benchmark::kMillisecond)->Repetitions(5)
    ->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
  zelqor::merge_freed_blocks_at_once();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

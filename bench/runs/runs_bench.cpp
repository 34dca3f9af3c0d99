// The road of one single-page audit and the lists the page polls, against a workspace file:
//  - BM_StartAuditToDone: start_audit of a local 50 KB page until its run is "done";
//  - BM_FetchOnly: the bare fetch of the same page, to subtract from the road;
//  - BM_ListSites / BM_ListRuns: 200 targets with 2000 runs, each reply built and written as JSON.

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "bench_workspace.hpp"
#include "crawler/page_corpus.hpp"  // bench/crawler
#include "crawler/page_fetch.hpp"
#include "runs/commands.hpp"
#include "support/scripted_http_server.hpp"

namespace {

using zelqor::bench::BenchWorkspace;
using zelqor::test_support::ScriptedHttpServer;
using zelqor::test_support::ScriptedResponse;

std::string fifty_kilobyte_page() { return zelqor::bench::PageWriter(11).page(50 * 1024); }

// The stored status of a run, or the reason it could not be read.
std::string run_status(zelqor::db::DbState& db, std::int64_t run_id) {
  auto guard = db.lock();
  if (!guard.ok()) return "lock: " + guard.error().display_text();
  auto rows = (*guard)->query("SELECT status FROM runs WHERE id = ?1", run_id);
  if (!rows.ok()) return "query: " + rows.error().display_text();
  const auto found = rows->step();
  if (!found.ok() || !*found) return "no such run";
  auto status = rows->read_text(0);
  return status.ok() ? *status : "unreadable status";
}

// A run that takes longer than this is stuck: the benchmark stops with an error instead of waiting.
constexpr auto kStuckRun = std::chrono::seconds(30);

void BM_StartAuditToDone(benchmark::State& state) {
  ScriptedHttpServer server;
  server.on("/", ScriptedResponse::html(fifty_kilobyte_page()));
  BenchWorkspace workspace("zelqor-bench-road");
  zelqor::auth::AuthState auth;
  zelqor::runs::LiveRuns live;
  zelqor::BackgroundTasks tasks;
  const zelqor::audit::AuditOptions options;
  for (auto _ : state) {
    const auto run = zelqor::runs::start_audit(workspace.db(), auth, tasks, live, options,
                                               zelqor::runs::StartAuditRequest{server.url("/"), {}, false});
    if (!run.ok()) {
      state.SkipWithError(("start_audit failed: " + run.error().display_text()).c_str());
      break;
    }
    const auto deadline = std::chrono::steady_clock::now() + kStuckRun;
    while (tasks.running() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    // Only a run that reached "done" counts: a failed one would be measured as a fast one.
    const std::string status = run_status(workspace.db(), *run);
    if (status != "done") {
      state.SkipWithError(("the run ended as \"" + status + "\" instead of \"done\"").c_str());
      break;
    }
  }
}

void BM_FetchOnly(benchmark::State& state) {
  ScriptedHttpServer server;
  server.on("/", ScriptedResponse::html(fifty_kilobyte_page()));
  const auto url = zelqor::url::Url::parse(server.url("/")).value();
  for (auto _ : state) {
    // A client per fetch, as each audit builds its own.
    const auto client = zelqor::crawler::build_http_client("zelqor/0.1").value();
    benchmark::DoNotOptimize(zelqor::crawler::fetch_page(*client, url));
  }
}

// 200 targets with ten runs each, every run done with scores. Returns why it could not, if so.
std::optional<std::string> fill_portfolio(zelqor::db::DbState& db) {
  auto guard = db.lock();
  if (!guard.ok()) return guard.error().display_text();
  const auto filled = (*guard)->execute_batch(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
      "INSERT INTO targets (id, root_url) SELECT i, 'https://site' || i || '.example/' FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
      "INSERT INTO runs (target_id, mode, status, completed_at, local_applicable, score_seo, score_geo, "
      "score_generative, score_aeo, score_overall) "
      "SELECT 1 + (i % 200), '{\"SiteCrawl\":{\"max_pages\":50}}', 'done', datetime('now'), 1, 80, 70, 60, 50, 65 "
      "FROM n;");
  if (!filled.ok()) return filled.error().display_text();
  auto count = (*guard)->query("SELECT count(*) FROM runs");
  if (!count.ok() || !count->step().value_or(false)) return std::string("runs could not be counted");
  if (count->read_int64(0).value_or(0) != 2000) return std::string("the portfolio is not 2000 runs");
  return std::nullopt;
}

void BM_ListSites(benchmark::State& state) {
  BenchWorkspace workspace("zelqor-bench-sites");
  if (const auto failed = fill_portfolio(workspace.db())) {
    state.SkipWithError(("set-up failed: " + *failed).c_str());
    return;
  }
  zelqor::auth::AuthState auth;
  for (auto _ : state) {
    const auto sites = zelqor::runs::list_sites(workspace.db(), auth);
    if (!sites.ok() || sites->size() != 200) {
      state.SkipWithError("list_sites did not list the 200 sites");
      break;
    }
    benchmark::DoNotOptimize(nlohmann::ordered_json(sites.value()).dump());
  }
}

void BM_ListRuns(benchmark::State& state) {
  BenchWorkspace workspace("zelqor-bench-runs");
  if (const auto failed = fill_portfolio(workspace.db())) {
    state.SkipWithError(("set-up failed: " + *failed).c_str());
    return;
  }
  zelqor::auth::AuthState auth;
  const std::optional<std::int64_t> target =
      state.range(0) == 0 ? std::nullopt : std::optional<std::int64_t>(state.range(0));
  for (auto _ : state) {
    const auto runs = zelqor::runs::list_runs(workspace.db(), auth, target);
    if (!runs.ok() || runs->empty()) {
      state.SkipWithError("list_runs listed nothing");
      break;
    }
    benchmark::DoNotOptimize(nlohmann::ordered_json(runs.value()).dump());
  }
}

BENCHMARK(BM_StartAuditToDone)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_FetchOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_ListSites)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
// 0: every target (the 250 newest runs); 7: one target's ten runs.
BENCHMARK(BM_ListRuns)->Arg(0)->Arg(7)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace

BENCHMARK_MAIN();

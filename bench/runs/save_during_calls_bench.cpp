// A site audit's save of 1000 ordinary pages into a workspace file, with the page's calls made
// while it runs: every 20 ms a settings save, a second start of the same site (which must be
// refused with the usual text), a get_run and a list_runs, each timed; in the second benchmark a
// cancel sent 100 ms into the save. The crawl is made once, unpaced, from the generated site of
// the crawl benchmarks. Counters: the save's time, the slowest and median call of each kind, and
// the calls that failed (a settings save lost, a start refused with another error than the usual
// one); for the cancel, its answer time and what the run kept.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "../audit/generated_site.hpp"
#include "audit/run_evidence.hpp"
#include "audit/site_analysis.hpp"
#include "audit/site_audit_storage.hpp"
#include "auth/auth_state.hpp"
#include "base/background_tasks.hpp"
#include "runs/commands.hpp"
#include "runs/live_runs.hpp"
#include "bench_workspace.hpp"
#include "settings/settings_store.hpp"

namespace {

using namespace zelqor;
using Clock = std::chrono::steady_clock;

constexpr auto kCallEvery = std::chrono::milliseconds(20);
constexpr auto kCancelAfter = std::chrono::milliseconds(100);
constexpr std::string_view kAlreadyRunning = "An audit is already running for this site.";

// A pacing that never waits.
class NoPause final : public audit::CrawlPacing {
 public:
  [[nodiscard]] Clock::time_point now() const override { return Clock::now(); }
  void pause(Clock::duration) override {}
};

// The 1000-page crawl of the generated site and its analysis, made once for every benchmark.
struct SavedSite {
  bench::GeneratedSite site;
  audit::SiteCrawlResult crawl;
  audit::SiteAnalysis analysis;
  std::string evidence;

  SavedSite() {
    auto db = bench::crawl_workspace();
    NoPause pacing;
    crawl = *audit::crawl_site(site.crawl_config(8, 20.0F), 1, *db, audit::CrawlEnvironment{pacing, {}, {}});
    analysis = audit::analyze_site(1, url::Url::parse(site.url("/")).value(), crawl, settings::ScoringWeights{}, true);
    evidence = audit::evidence_json(analysis.evidence).value();
  }
};

SavedSite& saved_site() {
  static SavedSite site;
  return site;
}

double ms(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double slowest(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// The workspace with the site's target and a run being scored, as the audit leaves it for its save.
struct SaveScene {
  bench::BenchWorkspace workspace{"zelqor-bench-save-calls"};
  auth::AuthState auth;
  runs::LiveRuns live;
  audit::AuditOptions options;
  BackgroundTasks tasks;  // last: an audit a start let through ends before what it uses
  std::int64_t run_id = 0;

  explicit SaveScene(const std::string& root) {
    auto guard = workspace.db().lock().value();
    (void)guard->execute("INSERT INTO targets (root_url) VALUES (?1)", root);
    (void)guard->execute(
        "INSERT INTO runs (target_id, mode, status) VALUES (1, '{\"SiteCrawl\":{\"max_pages\":1000}}', 'scoring')");
    run_id = guard->last_insert_rowid();
    live.add(run_id);  // its audit task is alive: the run counts as unfinished
  }

  std::future<Status<>> start_save() {
    return std::async(std::launch::async, [this] {
      const SavedSite& saved = saved_site();
      return audit::store_site_audit(workspace.db(), run_id, saved.crawl, saved.analysis,
                                     settings::ScoringWeights{}, true, saved.evidence);
    });
  }
};

template <typename Call>
double timed(Call&& call) {
  const auto start = Clock::now();
  call();
  return ms(Clock::now() - start);
}

void BM_SaveWithCallsDuringIt(benchmark::State& state) {
  SavedSite& saved = saved_site();
  std::vector<double> save_ms, settings_ms, start_ms, get_run_ms, list_runs_ms;
  std::int64_t settings_lost = 0, starts_not_refused = 0, reads_failed = 0;
  for (auto _ : state) {
    SaveScene scene(saved.site.url("/"));
    db::DbState& db = scene.workspace.db();
    const auto started = Clock::now();
    auto save = scene.start_save();
    while (save.wait_for(kCallEvery) != std::future_status::ready) {
      settings::Settings settings;
      settings.crawl.user_agent = "bench-agent/" + std::to_string(settings_ms.size());
      settings_ms.push_back(timed([&] {
        if (!settings::store_settings(db, settings).ok()) ++settings_lost;
      }));
      start_ms.push_back(timed([&] {
        const auto refused = runs::start_audit(db, scene.auth, scene.tasks, scene.live, scene.options,
                                               runs::StartAuditRequest{saved.site.url("/"), audit::AuditMode{audit::AuditMode::SiteCrawl{1000}}});
        // Once the save has ended the site is free again, and a start rightly goes through.
        const bool site_free = save.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        if (!site_free && (refused.ok() || refused.error().message() != kAlreadyRunning)) ++starts_not_refused;
      }));
      get_run_ms.push_back(timed([&] {
        if (!runs::get_run(db, scene.auth, scene.run_id).ok()) ++reads_failed;
      }));
      list_runs_ms.push_back(timed([&] {
        if (!runs::list_runs(db, scene.auth, std::nullopt).ok()) ++reads_failed;
      }));
    }
    save_ms.push_back(ms(Clock::now() - started));
    if (!save.get().ok()) state.SkipWithError("the save failed");
  }
  state.counters["save_ms"] = median(save_ms);
  state.counters["settings_slowest_ms"] = slowest(settings_ms);
  state.counters["settings_median_ms"] = median(settings_ms);
  state.counters["settings_lost"] = static_cast<double>(settings_lost);
  state.counters["start_slowest_ms"] = slowest(start_ms);
  state.counters["starts_not_refused"] = static_cast<double>(starts_not_refused);
  state.counters["get_run_slowest_ms"] = slowest(get_run_ms);
  state.counters["get_run_median_ms"] = median(get_run_ms);
  state.counters["list_runs_slowest_ms"] = slowest(list_runs_ms);
  state.counters["reads_failed"] = static_cast<double>(reads_failed);
}

void BM_CancelDuringSave(benchmark::State& state) {
  SavedSite& saved = saved_site();
  std::vector<double> cancel_ms;
  std::int64_t cancels_failed = 0, runs_not_cancelled = 0, pages_kept = 0;
  for (auto _ : state) {
    SaveScene scene(saved.site.url("/"));
    db::DbState& db = scene.workspace.db();
    auto save = scene.start_save();
    if (save.wait_for(kCancelAfter) == std::future_status::ready) {
      state.SkipWithError("the save ended before the cancel was sent");
      break;
    }
    cancel_ms.push_back(timed([&] {
      if (!runs::cancel_audit(db, scene.run_id).ok()) ++cancels_failed;
    }));
    (void)save.get();
    auto guard = db.lock().value();
    auto row = guard->query("SELECT status, (SELECT COUNT(*) FROM pages WHERE run_id = ?1) FROM runs WHERE id = ?1",
                            scene.run_id)
                   .value();
    (void)row.step();
    if (row.read_text(0).value_or("") != "cancelled") ++runs_not_cancelled;
    pages_kept += row.read_int64(1).value_or(-1);
  }
  state.counters["cancel_slowest_ms"] = slowest(cancel_ms);
  state.counters["cancel_median_ms"] = median(cancel_ms);
  state.counters["cancels_failed"] = static_cast<double>(cancels_failed);
  state.counters["runs_not_cancelled"] = static_cast<double>(runs_not_cancelled);
  state.counters["pages_kept"] = static_cast<double>(pages_kept);
}

BENCHMARK(BM_SaveWithCallsDuringIt)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CancelDuringSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

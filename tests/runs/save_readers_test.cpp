// A site audit's save seen by the commands that read the workspace while it is half written: they
// are answered between its steps, and they see the run whole or not at all.

#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <string>
#include <vector>

#include "audit/site_audit_storage.hpp"
#include "audit/site_fixtures.hpp"  // tests/audit
#include "auth/auth_state.hpp"
#include "db/workspace.hpp"
#include "runs/commands.hpp"
#include "support/bounded_wait.hpp"
#include "support/temp_dir.hpp"
#include "support/test_workspace.hpp"

namespace zelqor::runs {
namespace {

// Fifty pages with forty links each should leave 2000 page_links rows, which the final check
// counts.
constexpr std::size_t kPages = 50;
constexpr int kLinksPerPage = 40;

// Analysed pages of forty distinct links and a finding each.
audit::SiteCrawlResult crawl_of_pages() {
  // Each page is fetched with status 200 and parsed, and its links sit under its own path, so no
  // two pages share a link.
  audit::SiteCrawlResult crawl;
  for (std::size_t page = 0; page < kPages; ++page) {
    const url::Url url = url::Url::parse("https://site.example/p" + std::to_string(page)).value();
    crawler::CrawledPage record{url};
    record.final_url = url;
    record.status_code = 200;
    record.response_ms = 10;
    record.html_bytes = 1000;
    // parsed must be engaged before internal_links can be filled, and emplace gives an empty parse
    // result.
    record.parsed.emplace();
    for (int link = 0; link < kLinksPerPage; ++link) {
      record.parsed->internal_links.push_back(
          url::Url::parse("https://site.example/p" + std::to_string(page) + "/l" + std::to_string(link)).value());
    }
    crawl.pages.emplace_back(std::move(record));
  }
  return crawl;
}

// What every reader of the run's rows says of it.
struct SeenRun {
  // Each field is taken from a different public read command, so the test sees whether any single
  // reader shows part of the save.
  RunStatus status;
  std::size_t pages = 0;
  std::size_t findings = 0;
  std::string findings_text;
  std::size_t first_page_findings = 0;
  std::size_t listed_runs = 0;
};

SeenRun read_run(db::DbState& db, auth::AuthState& auth) {
  SeenRun seen;
  seen.status = get_run(db, auth, 1).value().status;
  seen.pages = get_run_pages(db, auth, 1).value().pages.size();
  seen.findings = get_findings(db, auth, 1).value().size();
  seen.findings_text = get_findings_json_text(db, auth, 1).value();
  // The smallest page id, or 0 when no page is visible, lets the page-findings read still run
  // while the save is halfway.
  const std::string first_page = test_support::query_cell(db, "SELECT COALESCE(MIN(id), 0) FROM pages");
  seen.first_page_findings = get_page_findings(db, auth, 1, std::stoll(first_page)).value().size();
  seen.listed_runs = list_runs(db, auth, std::nullopt).value().size();
  return seen;
}

TEST(SiteAuditSave, ReadersAreAnsweredBetweenTheSavesStepsAndSeeTheRunWholeOrNotAtAll) {
  const test_support::TempDir dir("save-readers");
  db::DbState db(db::open_workspace_database(dir.path()).value());
  ASSERT_TRUE(test_support::run_sql(db, "INSERT INTO targets (id, root_url) VALUES (1, 'https://site.example/')"));
  // The run starts in status scoring, and a reader must still see that status midway through the
  // save.
  ASSERT_TRUE(test_support::run_sql(db, "INSERT INTO runs (id, target_id, mode, status) "
                                        "VALUES (1, 1, '{\"SiteCrawl\":{\"max_pages\":1000}}', 'scoring')"));
  const audit::SiteCrawlResult crawl = crawl_of_pages();
  const audit::SiteAnalysis analysis = audit::testing::analysis_with_a_finding_each(crawl);
  auth::AuthState auth;

  // The save stops after its third step until the readers have had their turn.
  std::latch paused(1);
  std::latch resume(1);
  int steps_done = 0;
  audit::SaveSteps steps{.step_time = std::chrono::milliseconds(0)};
  // The callback runs between steps. Only the third call counts down paused and then waits on
  // resume for a bounded time. The result of that wait is discarded, so the save goes on even if
  // the wait runs out.
  steps.between_steps = [&] {
    if (++steps_done != 3) return;
    paused.count_down();
    (void)test_support::opens_within(resume);
  };
  // The save runs on its own thread, so the test thread can read while the save is stopped.
  auto save = std::async(std::launch::async, [&] {
    return audit::store_site_audit(db, 1, crawl, analysis, settings::ScoringWeights{}, false, "{}", std::nullopt,
                                   steps);
  });
  ASSERT_TRUE(test_support::opens_within(paused)) << "the save never reached its third step";
  // Three page rows already in the table show that the save stopped partway, with writes made.
  ASSERT_EQ(test_support::query_cell(db, "SELECT COUNT(*) FROM pages WHERE run_id = 1"), "3");

  // The reader also runs on its own thread, so ready_within can notice if it blocks behind the
  // save.
  auto midway = std::async(std::launch::async, [&] { return read_run(db, auth); });
  const bool answered = test_support::ready_within(midway);
  // resume is released before answered is asserted. A failed assertion then cannot leave the save
  // blocked while the futures are destroyed.
  resume.count_down();
  ASSERT_TRUE(answered) << "a reader waited for the save";
  const SeenRun half = midway.get();
  // Even with three page rows written, every reader reports no pages and no findings, and status
  // Scoring, while the list still holds the one run.
  EXPECT_EQ(half.status, RunStatus{RunStatus::Scoring{}});
  EXPECT_EQ(half.pages, 0u);
  EXPECT_EQ(half.findings, 0u);
  EXPECT_EQ(half.findings_text, "[]");
  EXPECT_EQ(half.first_page_findings, 0u);
  EXPECT_EQ(half.listed_runs, 1u);

  // The save must finish once resumed, and only then is the whole run read.
  ASSERT_TRUE(test_support::ready_within(save)) << "the save did not end";
  const Status<> saved = save.get();
  ASSERT_TRUE(saved.ok()) << saved.error().display_text();
  const SeenRun whole = read_run(db, auth);
  EXPECT_EQ(whole.status, RunStatus{RunStatus::Done{}});
  EXPECT_EQ(whole.pages, kPages);
  EXPECT_EQ(whole.findings, kPages);
  EXPECT_EQ(whole.first_page_findings, 1u);
  EXPECT_EQ(test_support::query_cell(db, "SELECT COUNT(*) FROM page_links WHERE run_id = 1"),
            std::to_string(kPages * kLinksPerPage));
}

}  // namespace
}  // namespace zelqor::runs

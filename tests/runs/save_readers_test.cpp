// A site audit's save on a workspace file, seen by the commands that read the workspace meanwhile.

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "audit/site_audit_storage.hpp"
#include "auth/auth_state.hpp"
#include "db/workspace.hpp"
#include "runs/commands.hpp"
#include "support/bounded_wait.hpp"
#include "support/temp_dir.hpp"

namespace zelqor::runs {
namespace {

constexpr std::size_t kPages = 1000;

// A thousand analysed pages of forty distinct links and a finding each: some hundred thousand
// rows, a save that takes a while.
audit::SiteCrawlResult large_crawl() {
  audit::SiteCrawlResult crawl;
  for (std::size_t page = 0; page < kPages; ++page) {
    const url::Url url = url::Url::parse("https://site.example/p" + std::to_string(page)).value();
    crawler::CrawledPage record{url};
    record.final_url = url;
    record.status_code = 200;
    record.response_ms = 10;
    record.html_bytes = 1000;
    record.parsed.emplace();
    for (int link = 0; link < 40; ++link) {
      record.parsed->internal_links.push_back(
          url::Url::parse("https://site.example/p" + std::to_string(page) + "/l" + std::to_string(link)).value());
    }
    crawl.pages.emplace_back(std::move(record));
  }
  return crawl;
}

audit::SiteAnalysis analysis_of(const audit::SiteCrawlResult& crawl) {
  audit::SiteAnalysis analysis;
  analysis.breakdowns.resize(crawl.pages.size());
  analysis.findings.assign(crawl.pages.size(), {audit::Finding{audit::FindingCategory::Seo,
                                                               audit::FindingSeverity::Info, "TITLE_LENGTH", "t",
                                                               "d", "r", std::nullopt}});
  analysis.authority.assign(crawl.pages.size(), 0);
  return analysis;
}

TEST(SiteAuditSave, ReadersAreAnsweredWhileALargeSaveRunsAndSeeTheRunWholeOrNotAtAll) {
  const test_support::TempDir dir("save-readers");
  db::DbState db(db::open_workspace_database(dir.path()).value());
  {
    auto guard = db.lock().value();
    ASSERT_TRUE(guard->execute("INSERT INTO targets (id, root_url) VALUES (1, 'https://site.example/')").ok());
    ASSERT_TRUE(guard->execute("INSERT INTO runs (id, target_id, mode, status) "
                               "VALUES (1, 1, '{\"SiteCrawl\":{\"max_pages\":1000}}', 'scoring')")
                    .ok());
  }
  const audit::SiteCrawlResult crawl = large_crawl();
  const audit::SiteAnalysis analysis = analysis_of(crawl);

  {
    // This test holds the shared connection for the whole save, reading through it: a save that
    // needed a turn of it could not end, and every reader would wait for the save.
    std::future<Status<>> save;  // waited for after the guard is gone, should the test end early
    auto guard = db.lock().value();
    save = std::async(std::launch::async, [&] {
      return audit::store_site_audit(db, 1, crawl, analysis, settings::ScoringWeights{}, false, "{}");
    });
    const auto whole_or_nothing = [&guard] {
      auto read = guard->query("SELECT status, (SELECT COUNT(*) FROM pages WHERE run_id = 1), "
                               "(SELECT COUNT(*) FROM page_links WHERE run_id = 1) FROM runs WHERE id = 1");
      EXPECT_TRUE(read.ok() && read->step().value_or(false));
      const std::string status = read->read_text(0).value_or("?");
      const std::int64_t pages = read->read_int64(1).value_or(-1);
      const std::int64_t links = read->read_int64(2).value_or(-1);
      const bool nothing = status == "scoring" && pages == 0 && links == 0;
      const bool whole = status == "done" && pages == static_cast<std::int64_t>(kPages) && links == 40'000;
      EXPECT_TRUE(nothing || whole) << status << ", " << pages << " pages, " << links << " links";
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (save.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < deadline) {
      whole_or_nothing();
      if (::testing::Test::HasFailure()) break;
    }
    ASSERT_TRUE(test_support::ready_within(save, std::chrono::milliseconds(0)))
        << "the save waited for the shared connection";
    EXPECT_TRUE(save.get().ok());
    whole_or_nothing();
  }

  auth::AuthState auth;
  const Result<RunSummary> run = get_run(db, auth, 1);
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run->status, RunStatus{RunStatus::Done{}});
}

}  // namespace
}  // namespace zelqor::runs

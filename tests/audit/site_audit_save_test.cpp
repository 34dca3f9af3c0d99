// A site audit's save in short steps on a workspace file: a save that ends early (cancelled, or a
// statement failing) leaves no row of its run, and a process that dies between two steps leaves
// the next start a failed run with nothing of it, as does one that ends (a stop) during the save.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "audit/site_audit_storage.hpp"
#include "audit/site_fixtures.hpp"
#include "db/run_status_text.hpp"
#include "db/workspace.hpp"
#include "support/temp_dir.hpp"
#include "support/test_workspace.hpp"

namespace zelqor::audit {
namespace {

using test_support::query_cell;
using test_support::run_sql;
using Rows = std::vector<std::vector<std::string>>;

constexpr std::size_t kPages = 6;

// Six analysed pages, each with a score row, two internal links, an external and an entity link and
// a finding: rows in every table a save writes.
SiteCrawlResult crawl_of_six() {
  SiteCrawlResult crawl;
  for (std::size_t page = 0; page < kPages; ++page) {
    const std::string path = "/p" + std::to_string(page);
    crawler::CrawledPage record = testing::analysed_page(path, "Page " + std::to_string(page), {path + "/a", path + "/b"});
    record.parsed->external_links = {testing::url_of("https://other.example/" + std::to_string(page))};
    record.parsed->json_ld = {R"({"sameAs":["https://profile.example/)" + std::to_string(page) + R"("]})"};
    crawl.pages.emplace_back(std::move(record));
  }
  return crawl;
}

// The rows a run has in each table a save writes, and the mark of an unfinished save.
std::string rows_of_run(db::DbState& db, std::int64_t run) {
  const std::string id = std::to_string(run);
  return query_cell(db, "SELECT (SELECT COUNT(*) FROM pages WHERE run_id = " + id + ") || ' pages, ' || "
                        "(SELECT COUNT(*) FROM page_scores s JOIN pages p ON p.id = s.page_id WHERE p.run_id = " +
                            id + ") || ' scores, ' || "
                            "(SELECT COUNT(*) FROM page_links WHERE run_id = " + id + ") || ' links, ' || "
                            "(SELECT COUNT(*) FROM findings WHERE run_id = " + id + ") || ' findings, ' || "
                            "(SELECT COUNT(*) FROM run_evidence WHERE run_id = " + id + ") || ' evidence, ' || "
                            "(SELECT COUNT(*) FROM checkpoints WHERE run_id = " + id + ") || ' marks'");
}

constexpr std::string_view kWholeRun = "6 pages, 6 scores, 24 links, 6 findings, 1 evidence, 0 marks";
constexpr std::string_view kNoRows = "0 pages, 0 scores, 0 links, 0 findings, 0 evidence, 0 marks";

// A workspace file with run 1 saved whole and run 2 being scored, ready for its save.
class SiteAuditSave : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::make_unique<db::DbState>(db::open_workspace_database(dir_.path()).value());
    ASSERT_TRUE(run_sql(*db_, "INSERT INTO targets (id, root_url) VALUES (1, 'https://site.example/')"));
    for (const std::int64_t run : {1, 2}) {
      ASSERT_TRUE(run_sql(*db_, "INSERT INTO runs (id, target_id, mode, status) "
                                "VALUES (?1, 1, '{\"SiteCrawl\":{\"max_pages\":20}}', 'scoring')",
                          run));
    }
    ASSERT_TRUE(save(1).ok());
    ASSERT_EQ(rows_of_run(*db_, 1), kWholeRun);
  }

  Status<> save(std::int64_t run, const SaveSteps& steps = {}) {
    return store_site_audit(*db_, run, crawl_, analysis_, settings::ScoringWeights{}, false, "{}", std::nullopt,
                            steps);
  }

  // Run 1 as it was, and nothing in the workspace pointing nowhere.
  void expect_the_rest_untouched() {
    EXPECT_EQ(rows_of_run(*db_, 1), kWholeRun);
    EXPECT_EQ(query_cell(*db_, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(query_cell(*db_, "SELECT COUNT(*) FROM pragma_foreign_key_check"), "0");
    EXPECT_EQ(query_cell(*db_, "PRAGMA foreign_keys"), "1");
  }

  test_support::TempDir dir_{"site-audit-save"};
  std::unique_ptr<db::DbState> db_;
  const SiteCrawlResult crawl_ = crawl_of_six();
  const SiteAnalysis analysis_ = testing::analysis_with_a_finding_each(crawl_);
};

// How a save ends before its last step: what the test does to it, and what the save returns.
struct EarlyEnd {
  std::string name;
  std::int64_t discard_rows;  // rows removed per step of the discard
  std::function<void(db::DbState&, int step)> between_steps;
  std::string setup_sql;      // run before the save
  std::string error;          // the save's error text, empty for none
  std::string status;         // run 2's status afterwards
};

void PrintTo(const EarlyEnd& end, std::ostream* out) { *out << end.name; }

const auto cancel_at = [](int wanted) {
  return [wanted](db::DbState& db, int step) {
    if (step == wanted) run_sql(db, "UPDATE runs SET status = 'cancelled' WHERE id = 2");
  };
};

class SaveThatEndsEarly : public SiteAuditSave, public ::testing::WithParamInterface<EarlyEnd> {};

TEST_P(SaveThatEndsEarly, LeavesNoRowOfItsRun) {
  const EarlyEnd& end = GetParam();
  if (!end.setup_sql.empty()) {
    ASSERT_TRUE(run_sql(*db_, end.setup_sql));
  }
  int steps_done = 0;
  SaveSteps steps{.step_time = std::chrono::milliseconds(0), .discard_rows = end.discard_rows};
  steps.between_steps = [&] {
    ++steps_done;
    if (end.between_steps) end.between_steps(*db_, steps_done);
  };

  const Status<> saved = save(2, steps);
  if (end.error.empty()) {
    EXPECT_TRUE(saved.ok()) << saved.error().display_text();
  } else {
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().message(), end.error);
  }
  EXPECT_EQ(rows_of_run(*db_, 2), kNoRows);
  EXPECT_EQ(query_cell(*db_, "SELECT status FROM runs WHERE id = 2"), end.status);
  expect_the_rest_untouched();
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SaveThatEndsEarly,
    ::testing::Values(
        EarlyEnd{"CancelledBetweenTwoSteps", 4000, cancel_at(3), "", "", "cancelled"},
        EarlyEnd{"CancelledBeforeTheLastStep", 4000, cancel_at(static_cast<int>(kPages) - 1), "", "", "cancelled"},
        EarlyEnd{"CancelledAndRemovedTwoRowsAtATime", 2, cancel_at(4), "", "", "cancelled"},
        EarlyEnd{"CancelledBeforeTheFirstStep", 4000, {}, "UPDATE runs SET status = 'cancelled' WHERE id = 2", "",
                 "cancelled"},
        EarlyEnd{"AStatementFailsOnTheFifthPage", 4000, {},
                 "CREATE TRIGGER full_disk BEFORE INSERT ON pages WHEN NEW.url LIKE '%/p4' "
                 "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END",
                 "database or disk is full", "scoring"}),
    [](const auto& info) { return info.param.name; });

TEST_F(SiteAuditSave, ACancelThatComesAfterTheLastStepChangesNothing) {
  ASSERT_TRUE(save(2, SaveSteps{.step_time = std::chrono::milliseconds(0)}).ok());
  ASSERT_TRUE(run_sql(*db_, "UPDATE runs SET status = 'cancelled' WHERE id = 2 AND status != 'done'"));
  EXPECT_EQ(query_cell(*db_, "SELECT status FROM runs WHERE id = 2"), "done");
  EXPECT_EQ(rows_of_run(*db_, 2), kWholeRun);
}

TEST_F(SiteAuditSave, AProcessThatDiesBetweenTwoStepsLeavesTheNextStartAFailedRunWithNothingOfIt) {
  // What a kill leaves on disk is the workspace as the last committed step left it: copy it then.
  const test_support::TempDir killed("site-audit-save-killed");
  const std::filesystem::path copy = killed.path() / db::kWorkspaceFileName;
  int steps_done = 0;
  SaveSteps steps{.step_time = std::chrono::milliseconds(0)};
  steps.between_steps = [&] {
    if (++steps_done == 3) {
      ASSERT_TRUE(run_sql(*db_, "VACUUM INTO ?1", copy.string()));
    }
  };
  ASSERT_TRUE(save(2, steps).ok());
  ASSERT_EQ(rows_of_run(*db_, 2), kWholeRun);

  db::DbState restarted(db::open_workspace_database(killed.path()).value());
  EXPECT_EQ(query_cell(restarted, "SELECT status FROM runs WHERE id = 2"), db::kInterruptedRunStatus);
  EXPECT_EQ(rows_of_run(restarted, 2), kNoRows);
  EXPECT_EQ(rows_of_run(restarted, 1), kWholeRun);
  EXPECT_EQ(query_cell(restarted, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(query_cell(restarted, "SELECT COUNT(*) FROM pragma_foreign_key_check"), "0");
}

TEST_F(SiteAuditSave, AProcessThatEndsDuringTheSaveStopsItThereAndTheNextStartRemovesWhatItWrote) {
  std::stop_source stop;
  int steps_done = 0;
  SaveSteps steps{.step_time = std::chrono::milliseconds(0)};
  steps.between_steps = [&] {
    if (++steps_done == 3) stop.request_stop();
  };
  const Status<> saved = store_site_audit(*db_, 2, crawl_, analysis_, settings::ScoringWeights{}, false, "{}",
                                          std::nullopt, steps, stop.get_token());
  EXPECT_TRUE(saved.ok()) << saved.error().display_text();
  // No step after the stop; what the three wrote stays marked unfinished for the next start.
  EXPECT_EQ(steps_done, 3);
  EXPECT_EQ(query_cell(*db_, "SELECT status FROM runs WHERE id = 2"), "scoring");
  db_.reset();

  db::DbState restarted(db::open_workspace_database(dir_.path()).value());
  EXPECT_EQ(query_cell(restarted, "SELECT status FROM runs WHERE id = 2"), db::kInterruptedRunStatus);
  EXPECT_EQ(rows_of_run(restarted, 2), kNoRows);
  EXPECT_EQ(rows_of_run(restarted, 1), kWholeRun);
  EXPECT_EQ(query_cell(restarted, "PRAGMA integrity_check"), "ok");
}

}  // namespace
}  // namespace zelqor::audit

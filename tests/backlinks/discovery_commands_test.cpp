// start_backlink_discovery, get_backlink_discovery and cancel_backlink_discovery, and the
// discovery's row as the commands read it.

#include "backlinks/commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "backlinks/backlink_fixtures.hpp"
#include "support/test_workspace.hpp"

namespace zelqor::backlinks {
namespace {

using test_support::query_cell;
using test_support::run_sql;
using testing::insert_target;

// The budget is clamped. No value gives 100, anything below 10 is raised to 10 (0 and 5 both give
// 10), and anything above 250 is cut to 250 (251 and 1000 both give 250).
TEST(DiscoveryBudget, DefaultsTo100AndStaysWithin10To250) {
  EXPECT_EQ(discovery_budget(std::nullopt), 100u);
  for (auto [given, budget] : {std::pair<std::uint32_t, std::uint32_t>{0, 10}, {5, 10}, {10, 10}, {50, 50},
                               {250, 250}, {251, 250}, {1000, 250}}) {
    EXPECT_EQ(discovery_budget(given), budget) << given;
  }
}

class DiscoveryCommands : public ::testing::Test {
 protected:
  // Waits (bounded) until the discovery has left "pending" and "running".
  std::string wait_until_finished(std::int64_t discovery_id) {
    const std::string sql = "SELECT status FROM backlink_discoveries WHERE id = " + std::to_string(discovery_id);
    // The deadline keeps a discovery that never ends from hanging the test. The status last read
    // is returned even if it is still unfinished, so the caller's expectation fails instead.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string status = query_cell(*db_, sql);
    while ((status == "pending" || status == "running") && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      status = query_cell(*db_, sql);
    }
    return status;
  }

  // target_id_'s initializer reads *db_, so the workspace must stay declared before it.
  std::unique_ptr<db::DbState> db_ = test_support::make_test_workspace();
  // The audited site is on loopback: without stored seeds the crawl's own fetch of its root page
  // is refused by the real address policy, so every discovery started here ends at once.
  std::int64_t target_id_ = insert_target(*db_, "http://127.0.0.1:9/");
  BackgroundTasks tasks_;  // declared after the workspace, so its threads end first
  DiscoveryOptions options_;
};

TEST_F(DiscoveryCommands, StartInsertsAPendingRowWithTheBudgetAndGetRepliesTheLatest) {
  // Before any discovery exists, the reply succeeds and holds JSON null, not an error.
  EXPECT_EQ(*get_backlink_discovery(*db_, target_id_), nullptr);

  auto started = start_backlink_discovery(*db_, tasks_, options_, target_id_, 5);
  ASSERT_TRUE(started.ok()) << started.error().display_text();
  // The requested budget of 5 is stored as 10, the clamped value.
  EXPECT_EQ(query_cell(*db_, "SELECT max_pages FROM backlink_discoveries WHERE id = " + std::to_string(*started)), "10");
  EXPECT_EQ(wait_until_finished(*started), "failed");

  auto latest = get_backlink_discovery(*db_, target_id_);
  ASSERT_TRUE(latest.ok());
  const nlohmann::ordered_json& json = *latest;
  EXPECT_EQ(json.at("id"), *started);
  EXPECT_EQ(json.at("status"), "Failed");
  // The stored detail carries the "Crawl error: " prefix of the error's display text.
  EXPECT_EQ(json.at("detail"), "Crawl error: Private or local network destinations are not crawled.");
  std::vector<std::string> keys;
  // ordered_json keeps insertion order, so this list checks the order of the reply's fields as
  // well as their names.
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "target_id", "status", "pages_scanned", "sources_found", "max_pages",
                                            "started_at", "completed_at", "detail"}));

  // After it ended a new start is accepted, and the new discovery is the one replied.
  auto again = start_backlink_discovery(*db_, tasks_, options_, target_id_, std::nullopt);
  ASSERT_TRUE(again.ok());
  // Ids grow with each insert, so the newer row is the one get should reply.
  EXPECT_GT(*again, *started);
  EXPECT_EQ(get_backlink_discovery(*db_, target_id_)->at("id"), *again);
  // A start without a budget stores the default of 100.
  EXPECT_EQ(get_backlink_discovery(*db_, target_id_)->at("max_pages"), 100);
  // Waits for the second discovery to end before the test returns.
  wait_until_finished(*again);
}

TEST_F(DiscoveryCommands, StartRefusesAnUnknownSiteAndASecondDiscoveryWhileOneIsUnfinished) {
  // An id one past the only target names no site.
  EXPECT_EQ(start_backlink_discovery(*db_, tasks_, options_, target_id_ + 1, std::nullopt).error(),
            AppError::audit_not_found());
  for (const char* unfinished : {"pending", "running"}) {
    // Each unfinished status is written directly, so the refusal depends only on that row's status
    // and not on a crawl's timing.
    ASSERT_TRUE(run_sql(*db_, "INSERT INTO backlink_discoveries (target_id, status, max_pages) VALUES (?1, ?2, 50)",
                        target_id_, unfinished));
    auto refused = start_backlink_discovery(*db_, tasks_, options_, target_id_, std::nullopt);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), AppError::crawl("Backlink discovery is already running for this site."));
    // Marking every row done clears the block before the next status is tried.
    ASSERT_TRUE(run_sql(*db_, "UPDATE backlink_discoveries SET status = 'done'"));
  }
  // Two rows are the two inserted by hand, so a refused start adds no row.
  EXPECT_EQ(query_cell(*db_, "SELECT COUNT(*) FROM backlink_discoveries"), "2");
}

TEST_F(DiscoveryCommands, ADiscoveryThatCannotBeStartedIsFailedAtOnce) {
  tasks_.stop_and_join();  // the application is ending: no new background work
  // The row is inserted before the background work is refused, so it survives and is closed as
  // failed with the error's text.
  auto refused = start_backlink_discovery(*db_, tasks_, options_, target_id_, std::nullopt);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), AppError::crawl("The backlink discovery could not be started."));
  EXPECT_EQ(query_cell(*db_, "SELECT status || '|' || detail FROM backlink_discoveries"),
            "failed|Crawl error: The backlink discovery could not be started.");
}

TEST_F(DiscoveryCommands, CancelChangesOnlyPendingOrRunningDiscoveries) {
  ASSERT_TRUE(run_sql(*db_,
                      "INSERT INTO backlink_discoveries (id, target_id, status, max_pages, detail) VALUES "
                      "(1, ?1, 'running', 50, NULL), (2, ?1, 'done', 50, 'kept')",
                      target_id_));
  ASSERT_TRUE(cancel_backlink_discovery(*db_, 1).ok());
  // A cancel sets the status, a fixed detail and a completion time in one change.
  EXPECT_EQ(query_cell(*db_, "SELECT status || '|' || detail || '|' || (completed_at IS NOT NULL) "
                             "FROM backlink_discoveries WHERE id = 1"),
            "cancelled|Cancelled by user.|1");

  // A second cancel, a finished discovery and an unknown id change nothing and still succeed.
  ASSERT_TRUE(run_sql(*db_, "UPDATE backlink_discoveries SET completed_at = '2020-01-01 00:00:00' WHERE id = 1"));
  EXPECT_TRUE(cancel_backlink_discovery(*db_, 1).ok());
  EXPECT_TRUE(cancel_backlink_discovery(*db_, 2).ok());
  EXPECT_TRUE(cancel_backlink_discovery(*db_, 99).ok());
  EXPECT_EQ(query_cell(*db_, "SELECT completed_at FROM backlink_discoveries WHERE id = 1"), "2020-01-01 00:00:00");
  EXPECT_EQ(query_cell(*db_, "SELECT status || '|' || detail FROM backlink_discoveries WHERE id = 2"), "done|kept");
}

TEST_F(DiscoveryCommands, GetReadsUnknownStatusTextsAsPendingAndFailsOnAnUnreadableRow) {
  // 'paused' is none of the known status texts, and 4294967301 does not fit in 32 bits.
  ASSERT_TRUE(run_sql(*db_, "INSERT INTO backlink_discoveries (target_id, status, max_pages, pages_scanned) "
                            "VALUES (?1, 'paused', 50, 4294967301)",
                      target_id_));
  auto latest = get_backlink_discovery(*db_, target_id_);
  ASSERT_TRUE(latest.ok());
  EXPECT_EQ(latest->at("status"), "Pending");
  // 4294967301 − 4294967296 (2^32) = 5.
  EXPECT_EQ(latest->at("pages_scanned"), 5);  // the low 32 bits
  // A NULL completion time is replied as JSON null.
  EXPECT_EQ(latest->at("completed_at"), nullptr);

  // Text in the integer max_pages column makes the row unreadable, and get reports a database
  // error instead of a default value.
  ASSERT_TRUE(run_sql(*db_, "UPDATE backlink_discoveries SET max_pages = 'many'"));
  auto unreadable = get_backlink_discovery(*db_, target_id_);
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error().kind(), ErrorKind::Database);
}

}  // namespace
}  // namespace zelqor::backlinks

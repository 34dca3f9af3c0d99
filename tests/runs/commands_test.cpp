#include "runs/commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <latch>
#include <memory>
#include <random>
#include <thread>

#include "runs/run_access.hpp"
#include "support/scripted_http_server.hpp"
#include "support/test_workspace.hpp"
#include "support/bounded_wait.hpp"

namespace zelqor::runs {
namespace {

using test_support::query_cell;
using test_support::query_cells;
using test_support::run_sql;
using test_support::ScriptedHttpServer;
using test_support::ScriptedResponse;
using Rows = std::vector<std::vector<std::string>>;
using Json = nlohmann::ordered_json;

const audit::AuditMode kSingle{};
const audit::AuditMode kSite{audit::AuditMode::SiteCrawl{25}};

class RunCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { server_.otherwise([](const auto&) { return ScriptedResponse::html("<title>t</title>"); }); }
  void TearDown() override { tasks_.stop_and_join(); }

  Result<std::int64_t> start(const std::string& url, const audit::AuditMode& mode = kSingle, bool local = false) {
    return start_audit(*db_, auth_, tasks_, live_, options_, StartAuditRequest{url, mode, local});
  }

  // Waits until every audit task of the test has ended; a task that is still running after ten
  // seconds fails the test.
  void wait_for_audits() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (tasks_.running() > 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "an audit task did not end";
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  void sign_in(std::optional<std::string> sub) {
    auto lock = auth_.lock();
    auth_.session_locked() = sub ? std::optional<auth::StoredSession>(auth::StoredSession{*sub}) : std::nullopt;
  }

  std::unique_ptr<db::DbState> db_ = test_support::make_test_workspace();
  auth::AuthState auth_;
  ScriptedHttpServer server_;
  audit::AuditOptions options_;
  LiveRuns live_;
  BackgroundTasks tasks_;
};

TEST_F(RunCommandsTest, StartRefusesBadRequestsBeforeTouchingTheWorkspace) {
  struct Case {
    std::string url;
    audit::AuditMode mode;
    AppError error;
  };
  const Case cases[] = {
      {"", audit::AuditMode{audit::AuditMode::Competitor{{"https://b.example/"}, 5}},
       AppError::crawl(std::string(kCompetitorUnavailableMessage))},
      {"  ", kSingle, AppError::invalid_url("  ")},
      {"not a url", kSite, AppError::invalid_url("not a url")},
      {"ftp://example.com/", kSingle, AppError::invalid_url("Only absolute HTTP and HTTPS URLs are supported.")},
      {"https://me:pw@example.com/", kSingle,
       AppError::invalid_url("URLs with a user name or password are not supported. Remove them and try again.")},
  };
  for (const Case& c : cases) {
    const auto result = start(c.url, c.mode);
    ASSERT_FALSE(result.ok()) << c.url;
    EXPECT_EQ(result.error(), c.error) << c.url;
  }
  EXPECT_EQ(query_cell(*db_, "SELECT (SELECT count(*) FROM targets) + (SELECT count(*) FROM runs)"), "0");
}

TEST_F(RunCommandsTest, StartInsertsAPendingRunAndItsAuditReachesDone) {
  const auto signed_out = start("  " + server_.url("/page") + "#top");
  ASSERT_TRUE(signed_out.ok()) << signed_out.error().display_text();
  sign_in("account-a");
  const auto signed_in = start(server_.url("/other"), kSingle, true);
  ASSERT_TRUE(signed_in.ok());
  wait_for_audits();
  EXPECT_EQ(query_cells(*db_, "SELECT r.id, t.root_url, r.mode, r.status, r.local_applicable, r.owner_sub "
                              "FROM runs r JOIN targets t ON t.id = r.target_id ORDER BY r.id"),
            (Rows{{std::to_string(*signed_out), server_.url("/page"), "\"SingleUrl\"", "done", "0", "NULL"},
                  {std::to_string(*signed_in), server_.url("/other"), "\"SingleUrl\"", "done", "1", "account-a"}}));
}

TEST_F(RunCommandsTest, AnActiveRunWithALiveTaskBlocksItsTargetUntilItEnds) {
  std::latch release{1};
  server_.on("/held", [&release](const auto&) {
    release.wait();
    return ScriptedResponse::html("<title>held</title>");
  });
  ASSERT_TRUE(start(server_.url("/held")).ok());
  const auto refused = start(server_.url("/held"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), AppError::crawl("An audit is already running for this site."));
  EXPECT_TRUE(start(server_.url("/other")).ok());  // another target is free
  release.count_down();
  wait_for_audits();
  EXPECT_TRUE(start(server_.url("/held")).ok());
  wait_for_audits();
}

// A run that the database shows as active but that no task of this process will finish (here:
// written directly) is failed as interrupted by the next start, and blocks nothing. Finished runs
// keep their status.
TEST_F(RunCommandsTest, ActiveRunsWithoutALiveTaskAreFailedByTheNextStart) {
  const std::pair<std::string, bool> cases[] = {
      {"pending", true}, {"scoring", true},   {"crawling:1:5", true},          {"analyzing:0:1", true},
      {"done", false},   {"cancelled", false}, {"failed:Crawl error: x", false}};
  int n = 0;
  for (const auto& [status, active] : cases) {
    const std::string url = server_.url("/case" + std::to_string(++n));
    ASSERT_TRUE(run_sql(*db_, "INSERT INTO targets (id, root_url) VALUES (?1, ?2)", n, url));
    ASSERT_TRUE(run_sql(*db_, "INSERT INTO runs (target_id, mode, status) VALUES (?1, '\"SingleUrl\"', ?2)", n,
                        status));
    const std::string left_over = query_cell(*db_, "SELECT max(id) FROM runs");
    EXPECT_TRUE(start(url).ok()) << status;
    EXPECT_EQ(query_cell(*db_, "SELECT status FROM runs WHERE id = " + left_over),
              active ? "failed:Audit was interrupted before completion." : status);
  }
  wait_for_audits();
}

using test_support::eventually;

// A disk that fills during an audit: the task's status write fails, then its failure write fails
// too, and the task ends with its run still "pending". Once writes get through again the run is
// failed as interrupted, so that it shows no longer as running and its site takes new audits:
// the next start does it, or else the next audit task to end.
TEST_F(RunCommandsTest, ARunLeftUnfinishedByAFullDiskNeitherStaysActiveNorBlocksItsSite) {
  const auto fill_disk = [this] {
    return run_sql(*db_, "CREATE TRIGGER disk_full BEFORE UPDATE ON runs "
                         "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
  };
  const auto free_disk = [this] { return run_sql(*db_, "DROP TRIGGER disk_full"); };
  const auto status = [this](std::int64_t run_id) {
    return query_cell(*db_, "SELECT status FROM runs WHERE id = " + std::to_string(run_id));
  };
  const std::string interrupted = "failed:Audit was interrupted before completion.";

  ASSERT_TRUE(fill_disk());
  const auto first = start(server_.url("/full"));
  ASSERT_TRUE(first.ok());
  wait_for_audits();
  ASSERT_EQ(status(*first), "pending");
  ASSERT_TRUE(free_disk());
  const auto again = start(server_.url("/full"));
  ASSERT_TRUE(again.ok()) << again.error().display_text();
  EXPECT_EQ(status(*first), interrupted);
  wait_for_audits();
  EXPECT_EQ(status(*again), "done");

  // Another audit is in its fetch while the disk fills and frees.
  std::latch release{1};
  // The held request is let go however the test ends; the server could not stop otherwise.
  const std::unique_ptr<std::latch, void (*)(std::latch*)> let_go(&release, [](std::latch* l) {
    if (!l->try_wait()) l->count_down();
  });
  server_.on("/slow", [&release](const auto&) {
    release.wait();
    return ScriptedResponse::html("<title>slow</title>");
  });
  const auto slow = start(server_.url("/slow"));
  ASSERT_TRUE(slow.ok());
  ASSERT_TRUE(eventually([this] { return server_.request_count() == 2; }));
  ASSERT_TRUE(fill_disk());
  const auto second = start(server_.url("/full"));
  ASSERT_TRUE(second.ok());
  ASSERT_TRUE(eventually([this] { return tasks_.running() == 1; }));
  EXPECT_EQ(status(*second), "pending");
  ASSERT_TRUE(free_disk());
  release.count_down();
  wait_for_audits();
  EXPECT_EQ(status(*slow), "done");
  EXPECT_EQ(status(*second), interrupted);
}

TEST_F(RunCommandsTest, TwoConcurrentStartsForOneTargetMakeExactlyOneRun) {
  std::latch release{1};
  server_.on("/hold", [&release](const auto&) {
    release.wait();
    return ScriptedResponse::html("<title>held</title>");
  });
  std::latch go{2};
  Result<std::int64_t> results[2] = {AppError::database(""), AppError::database("")};
  std::thread racers[2];
  for (int i = 0; i < 2; ++i) {
    racers[i] = std::thread([&, i] {
      go.arrive_and_wait();
      results[i] = start(server_.url("/hold"));
    });
  }
  for (std::thread& racer : racers) racer.join();
  release.count_down();
  wait_for_audits();
  EXPECT_EQ(results[0].ok() + results[1].ok(), 1);
  const auto& refused = results[0].ok() ? results[1] : results[0];
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "An audit is already running for this site.");
  EXPECT_EQ(query_cell(*db_, "SELECT count(*) FROM runs"), "1");
}

TEST_F(RunCommandsTest, ASiteCrawlAndASinglePageOfTheRootShareTheirTarget) {
  ASSERT_TRUE(start(server_.url("/deep/page?x=1"), kSite).ok());
  wait_for_audits();
  ASSERT_TRUE(start(server_.url("/")).ok());
  ASSERT_TRUE(start(server_.url("/deep/page?x=1")).ok());
  wait_for_audits();
  EXPECT_EQ(query_cells(*db_, "SELECT t.root_url, count(r.id) FROM targets t JOIN runs r ON r.target_id = t.id "
                              "GROUP BY t.id ORDER BY t.id"),
            (Rows{{server_.url("/"), "2"}, {server_.url("/deep/page?x=1"), "1"}}));
  EXPECT_EQ(query_cell(*db_, "SELECT mode FROM runs WHERE id = 1"), R"({"SiteCrawl":{"max_pages":25}})");
}

TEST_F(RunCommandsTest, ARunWhoseTaskCannotStartIsFailedNotLeftPending) {
  tasks_.stop_and_join();
  const auto result = start(server_.url("/"));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), AppError::crawl("The audit could not be started."));
  EXPECT_EQ(query_cell(*db_, "SELECT status FROM runs"), "failed:Crawl error: The audit could not be started.");
  EXPECT_TRUE(start(server_.url("/")).error().message() != "An audit is already running for this site.");
}

TEST_F(RunCommandsTest, CancelEndsOnlyUnfinishedRuns) {
  ASSERT_TRUE(run_sql(*db_, "INSERT INTO targets (id, root_url) VALUES (1, 'https://a.example/')"));
  const std::pair<std::string, bool> cases[] = {{"pending", true},       {"crawling:1:5", true}, {"analyzing:1:1", true},
                                                {"scoring", true},       {"done", false},        {"cancelled", false},
                                                {"failed:Crawl error: x", false}};
  for (const auto& [status, cancels] : cases) {
    ASSERT_TRUE(run_sql(*db_, "DELETE FROM runs"));
    ASSERT_TRUE(run_sql(*db_, "INSERT INTO runs (id, target_id, mode, status, completed_at) "
                              "VALUES (5, 1, '\"SingleUrl\"', ?1, CASE WHEN ?2 THEN NULL ELSE 'earlier' END)",
                        status, cancels));
    ASSERT_TRUE(cancel_audit(*db_, 5).ok());
    const Rows row = query_cells(*db_, "SELECT status, completed_at IS NULL, completed_at = 'earlier' FROM runs");
    if (cancels) {
      EXPECT_EQ(row, (Rows{{"cancelled", "0", "0"}})) << status;
    } else {
      EXPECT_EQ(row, (Rows{{status, "0", "1"}})) << status;
    }
  }
  EXPECT_TRUE(cancel_audit(*db_, 999).ok());
}

class RunReadsTest : public RunCommandsTest {
 protected:
  // Run id, mode text, owner; all of target 1 unless said otherwise.
  void add_run(std::int64_t id, std::string_view mode, std::optional<std::string> owner, std::int64_t target = 1) {
    ASSERT_TRUE(run_sql(*db_, "INSERT INTO runs (id, target_id, mode, owner_sub) VALUES (?1, ?2, ?3, ?4)", id, target,
                        mode, owner));
  }
  std::vector<std::int64_t> listed(std::optional<std::int64_t> target = std::nullopt) {
    std::vector<std::int64_t> ids;
    const auto runs = list_runs(*db_, auth_, target);
    EXPECT_TRUE(runs.ok());
    if (runs.ok()) {
      for (const RunSummary& run : *runs) ids.push_back(run.id);
    }
    return ids;
  }
};

TEST_F(RunReadsTest, SiteCrawlsWithAnOwnerAreShownToThatOwnerOnly) {
  ASSERT_TRUE(run_sql(*db_, "INSERT INTO targets (id, root_url) VALUES (1, 'https://a.example/')"));
  const std::string site = R"({"SiteCrawl":{"max_pages":5}})";
  add_run(1, site, "account-a");
  add_run(2, site, std::nullopt);
  add_run(3, "\"SingleUrl\"", "account-a");
  add_run(4, site, "account-b");
  add_run(5, R"({"SiteCrawl":[5]})", "account-a");  // the array form of a stored mode
  struct Case {
    std::optional<std::string> session;
    std::vector<std::int64_t> visible;
  };
  const Case cases[] = {
      {std::nullopt, {3, 2}},
      {"account-a", {5, 3, 2, 1}},
      {"account-b", {4, 3, 2}},
      {"Account-A", {3, 2}},
  };
  for (const Case& c : cases) {
    sign_in(c.session);
    const std::string who = c.session.value_or("nobody");
    EXPECT_EQ(listed(), c.visible) << who;
    // The site list counts and summarises only the runs the list shows.
    const auto sites = list_sites(*db_, auth_);
    ASSERT_TRUE(sites.ok());
    ASSERT_EQ(sites->size(), 1u);
    EXPECT_EQ(sites->front().audit_count, c.visible.size()) << who;
    EXPECT_EQ(sites->front().latest_run_id, c.visible.front()) << who;
    for (std::int64_t id = 1; id <= 5; ++id) {
      const bool shown = std::find(c.visible.begin(), c.visible.end(), id) != c.visible.end();
      const auto run = get_run(*db_, auth_, id);
      EXPECT_EQ(run.ok(), shown) << who << " run " << id;
      if (!shown && !run.ok()) {
        EXPECT_EQ(run.error(), AppError::forbidden("This audit belongs to another signed-in account."));
      }
    }
  }
}

TEST_F(RunReadsTest, UnreadableRowsAreSkippedByTheListAndRefusedByGetRun) {
  ASSERT_TRUE(run_sql(*db_, "INSERT INTO targets (id, root_url) VALUES (1, 'https://a.example/'), "
                            "(2, 'https://b.example/page')"));
  add_run(1, "\"SingleUrl\"", std::nullopt);
  add_run(2, "not json", std::nullopt);
  add_run(3, "\"SingleUrl\"", std::nullopt, 2);
  ASSERT_TRUE(run_sql(*db_, "UPDATE runs SET score_seo = 50.5 WHERE id = 3"));

  EXPECT_EQ(listed(), (std::vector<std::int64_t>{2, 1}));
  EXPECT_EQ(listed(1), (std::vector<std::int64_t>{2, 1}));
  EXPECT_EQ(listed(2), (std::vector<std::int64_t>{}));
  EXPECT_EQ(listed(77), (std::vector<std::int64_t>{}));
  EXPECT_EQ(Json(list_runs(*db_, auth_, 1)->at(0)).at("mode"), "SingleUrl");

  EXPECT_EQ(get_run(*db_, auth_, 2).error().kind(), ErrorKind::Database);
  EXPECT_EQ(get_run(*db_, auth_, 3).error(), AppError::audit_not_found());
  EXPECT_EQ(get_run(*db_, auth_, 99).error(), AppError::audit_not_found());
  sign_in("account-a");
  EXPECT_EQ(get_run(*db_, auth_, 99).error(), AppError::audit_not_found());
}

TEST_F(RunReadsTest, GetRunReadsTheRunAsStored) {
  ASSERT_TRUE(run_sql(*db_, "INSERT INTO targets (id, root_url) VALUES (1, 'https://a.example/')"));
  ASSERT_TRUE(run_sql(*db_, "INSERT INTO runs (id, target_id, mode, status, created_at, completed_at, local_applicable, "
                            "score_seo, score_geo, score_generative, score_aeo, score_overall) VALUES "
                            "(7, 1, '{\"SiteCrawl\":[9]}', 'done', '2026-01-01 10:00:00', '2026-01-01 10:01:00', 0, "
                            "80, 90, 70, 60, 75)"));
  const auto run = get_run(*db_, auth_, 7);
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(Json(*run).dump(),
            R"({"id":7,"target_id":1,"target_url":"https://a.example/","mode":{"SiteCrawl":{"max_pages":9}},)"
            R"("local_applicable":false,"status":"Done","created_at":"2026-01-01 10:00:00",)"
            R"("completed_at":"2026-01-01 10:01:00","scores":{"seo":80,"local":null,"generative":70,"aeo":60,)"
            R"("overall":75},"owner_sub":null})");
}

TEST_F(RunReadsTest, TheListStopsAt250RunsBeforeTheOwnerRuleDropsAny) {
  ASSERT_TRUE(run_sql(*db_, "INSERT INTO targets (id, root_url) VALUES (1, 'https://a.example/')"));
  ASSERT_TRUE(run_sql(*db_, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                            "INSERT INTO runs (id, target_id, mode, owner_sub) SELECT i, 1, "
                            "CASE WHEN i > 290 THEN '{\"SiteCrawl\":{\"max_pages\":1}}' ELSE '\"SingleUrl\"' END, "
                            "CASE WHEN i > 290 THEN 'account-a' END FROM n"));
  const auto ids = listed();
  ASSERT_EQ(ids.size(), 240u);
  EXPECT_EQ(ids.front(), 290);
  EXPECT_EQ(ids.back(), 51);
}

TEST_F(RunReadsTest, SitesListTheirCountAndLatestRun) {
  ASSERT_TRUE(run_sql(*db_, "INSERT INTO targets (id, root_url, created_at) VALUES "
                            "(1, 'https://www.Example.com:8443/', '2026-01-01 00:00:00'), "
                            "(2, 'https://b.example/page?q=1', '2026-01-05 00:00:00'), "
                            "(3, 'not a url', '2026-01-03 00:00:00')"));
  ASSERT_TRUE(run_sql(*db_, "INSERT INTO runs (id, target_id, mode, status, created_at, local_applicable, score_seo, "
                            "score_geo, score_generative, score_aeo, score_overall) VALUES "
                            "(1, 1, '\"SingleUrl\"', 'done', '2026-01-02 00:00:00', 1, 80, 90, 70, 60, 75), "
                            "(2, 1, '\"SingleUrl\"', 'failed:Crawl error: x', '2026-01-04 00:00:00', 1, NULL, NULL, "
                            "NULL, NULL, NULL), "
                            "(3, 1, '\"SingleUrl\"', 'pending', '2026-01-06 00:00:00', 1, NULL, NULL, NULL, NULL, NULL), "
                            "(4, 3, '\"SingleUrl\"', 'done', '2026-01-02 12:00:00', 1, 80, 90, 70, 60, 75)"));
  const auto sites = list_sites(*db_, auth_);
  ASSERT_TRUE(sites.ok());
  EXPECT_EQ(Json(*sites).dump(),
            R"([{"id":1,"root_url":"https://www.Example.com:8443/","hostname":"www.example.com",)"
            R"("created_at":"2026-01-01 00:00:00","audit_count":3,"latest_run_id":3,"latest_status":"Pending",)"
            R"("latest_scores":null,"last_audited_at":"2026-01-06 00:00:00"},)"
            R"({"id":2,"root_url":"https://b.example/page?q=1","hostname":"b.example",)"
            R"("created_at":"2026-01-05 00:00:00","audit_count":0,"latest_run_id":null,"latest_status":null,)"
            R"("latest_scores":null,"last_audited_at":null},)"
            R"({"id":3,"root_url":"not a url","hostname":"not a url","created_at":"2026-01-03 00:00:00",)"
            R"("audit_count":1,"latest_run_id":4,"latest_status":"Done",)"
            R"("latest_scores":{"seo":80,"local":90,"generative":70,"aeo":60,"overall":75},)"
            R"("last_audited_at":"2026-01-02 12:00:00"}])");
}

// A site as "id:audit count:latest run:last audited", "-" standing for what is absent.
std::string site_line(const SiteSummary& site) {
  return std::to_string(site.id) + ":" + std::to_string(site.audit_count) + ":" +
         (site.latest_run_id ? std::to_string(*site.latest_run_id) : "-") + ":" + site.last_audited_at.value_or("-");
}

std::vector<std::string> site_lines(const std::vector<SiteSummary>& sites) {
  std::vector<std::string> lines;
  for (const SiteSummary& site : sites) lines.push_back(site_line(site));
  return lines;
}

TEST_F(RunReadsTest, SitesOfEqualSortKeysComeInTargetOrderAndTheLatestRunIsTheHighestId) {
  // Ids run against the order of the addresses, and rows are written out of id order.
  ASSERT_TRUE(run_sql(*db_, "INSERT INTO targets (id, root_url, created_at) VALUES "
                            "(5, 'https://a.example/', '2026-01-01 00:00:00'), "
                            "(3, 'https://b.example/', '2026-02-01 00:00:00'), "
                            "(1, 'https://c.example/', '2026-01-01 00:00:00'), "
                            "(4, 'https://d.example/', '2026-01-01 00:00:00'), "
                            "(2, 'https://e.example/', '2026-01-01 00:00:00')"));
  ASSERT_TRUE(run_sql(*db_, "INSERT INTO runs (id, target_id, mode, created_at) VALUES "
                            "(10, 2, '\"SingleUrl\"', '2026-03-01 00:00:00'), "
                            "(11, 2, '\"SingleUrl\"', '2026-01-01 00:00:00'), "
                            "(12, 5, '\"SingleUrl\"', '2026-02-01 00:00:00'), "
                            "(13, 4, '\"SingleUrl\"', '2026-02-15 00:00:00'), "
                            "(14, 1, '\"SingleUrl\"', '2026-02-01 00:00:00'), "
                            "(15, 1, '\"SingleUrl\"', '2026-02-01 00:00:00')"));
  const auto sites = list_sites(*db_, auth_);
  ASSERT_TRUE(sites.ok());
  // Site 2's latest run is its highest id, 11, though run 10 started later; sites 1, 3 and 5
  // share their sort key (site 3 by its own creation, having no run).
  EXPECT_EQ(site_lines(*sites),
            (std::vector<std::string>{"4:1:13:2026-02-15 00:00:00", "1:2:15:2026-02-01 00:00:00", "3:0:-:-",
                                      "5:1:12:2026-02-01 00:00:00", "2:2:11:2026-01-01 00:00:00"}));
}

// The site list as the plainest query writes it: the count joined run by run, the latest run
// looked up again for every site. Slow on sites of many runs, but plainly right.
std::vector<std::string> reference_site_list(db::DbState& db, const std::optional<std::string>& subject) {
  auto guard = db.lock().value();
  auto rows = guard
                  ->query("SELECT t.id, COUNT(r.id), latest.id, latest.created_at FROM targets t "
                          "LEFT JOIN runs r ON r.target_id = t.id AND " + visible_run_condition("r", 1) + " "
                          "LEFT JOIN runs latest ON latest.id = (SELECT v.id FROM runs v WHERE v.target_id = t.id "
                          "AND " + visible_run_condition("v", 1) + " ORDER BY v.id DESC LIMIT 1) "
                          "GROUP BY t.id, latest.id ORDER BY COALESCE(latest.created_at, t.created_at) DESC, t.id",
                          subject)
                  .value();
  std::vector<std::string> sites;
  while (rows.step().value()) {
    const auto latest = rows.read_optional_int64(2).value();
    sites.push_back(std::to_string(rows.read_int64(0).value()) + ":" + std::to_string(rows.read_int64(1).value()) +
                    ":" + (latest ? std::to_string(*latest) : "-") + ":" +
                    rows.read_optional_text(3).value().value_or("-"));
  }
  return sites;
}

TEST_F(RunReadsTest, TheSiteListAgreesWithThePlainestQueryOnRandomWorkspaces) {
  const char* const modes[] = {"\"SingleUrl\"", R"({"SiteCrawl":{"max_pages":5}})", R"({"SiteCrawl":[5]})",
                               "not json"};
  const char* const days[] = {"2026-01-01 00:00:00", "2026-01-02 00:00:00", "2026-01-03 00:00:00"};
  const std::optional<std::string> owners[] = {std::nullopt, "account-a", "account-b"};
  for (unsigned seed = 1; seed <= 20; ++seed) {
    db_ = test_support::make_test_workspace();
    std::mt19937 random(seed);
    const auto pick = [&random](std::size_t count) { return static_cast<std::size_t>(random() % count); };
    const std::size_t targets = 1 + pick(40);
    for (std::size_t t = 0; t < targets; ++t) {
      // Ids are drawn at random, so that their order is not the order of the addresses.
      ASSERT_TRUE(run_sql(*db_, "INSERT OR IGNORE INTO targets (id, root_url, created_at) VALUES (?1, ?2, ?3)",
                          static_cast<std::int64_t>(1 + pick(1000)), "https://site" + std::to_string(t) + ".example/",
                          days[pick(3)]));
    }
    const auto ids = query_cells(*db_, "SELECT id FROM targets");
    const std::size_t runs = pick(300);
    for (std::size_t r = 0; r < runs; ++r) {
      ASSERT_TRUE(run_sql(*db_, "INSERT INTO runs (target_id, mode, created_at, owner_sub) VALUES (?1, ?2, ?3, ?4)",
                          std::stoll(ids[pick(ids.size())][0]), modes[pick(4)], days[pick(3)], owners[pick(3)]));
    }
    for (const auto& subject : owners) {
      sign_in(subject);
      const auto sites = list_sites(*db_, auth_);
      ASSERT_TRUE(sites.ok());
      EXPECT_EQ(site_lines(*sites), reference_site_list(*db_, subject))
          << "seed " << seed << ", " << subject.value_or("nobody");
    }
  }
}

TEST_F(RunReadsTest, AnEmptyWorkspaceHasNoSitesAndNoRuns) {
  EXPECT_EQ(Json(*list_sites(*db_, auth_)).dump(), "[]");
  EXPECT_EQ(Json(*list_runs(*db_, auth_, std::nullopt)).dump(), "[]");
}

}  // namespace
}  // namespace zelqor::runs

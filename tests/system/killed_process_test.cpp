// A process killed with SIGKILL in the middle of its work, then started again on the same
// workspace: the unfinished row reads failed with the interruption text, every other row is as it
// was before the kill, and the database passes its integrity check.
//
// The audit half runs the program itself. The discovery half runs the application in a process of
// its own (system_app_process) whose discovery may visit the loopback fixture hosts, which the
// program's discovery never contacts.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/scripted_http_server.hpp"
#include "support/temp_dir.hpp"
#include "system/running_app.hpp"

namespace zelqor::system_tests {
namespace {

using test_support::ScriptedHttpServer;
using test_support::ScriptedResponse;

class KilledProcess : public ::testing::Test {
 protected:
  test_support::TempDir data_home_{"zelqor-killed"};
  ScriptedHttpServer site_{"127.0.0.1"};
  ScriptedHttpServer referrer_{"127.0.0.2"};
};

// The stuck audit: a single page that never answers, or a site crawl of the root whose link to
// that page is in the batch being fetched.
struct StuckAudit {
  std::string name;
  std::string target;
  Json mode;
};

void PrintTo(const StuckAudit& audit, std::ostream* out) { *out << audit.name; }

class KilledDuringAudit : public KilledProcess, public ::testing::WithParamInterface<StuckAudit> {};

TEST_P(KilledDuringAudit, TheRunReadsFailedAfterTheRestartAndTheFinishedRunIsKept) {
  site_.on("/", ScriptedResponse::html("<html lang=\"en\"><head><title>Fixture</title></head><body><h1>Hi</h1>"
                                       "<a href=\"/slow\">slow</a></body></html>"));
  ScriptedResponse silent;
  silent.never_answer = true;
  site_.on("/slow", silent);

  std::int64_t stuck_run = 0;
  std::string before;
  {
    RunningApp app(ZELQOR_PROGRAM, {"--serve"}, data_home_.path(), "");
    ASSERT_TRUE(app.serving()) << app.process().error_text();
    const Json done = app.call("start_audit", {{"url", site_.url("/")}, {"mode", "SingleUrl"}});
    ASSERT_EQ(done.value("ok", false), true) << done.dump();
    ASSERT_EQ(app.poll("get_run", {{"runId", done.at("value")}}, finished).value("status", Json()), "Done");

    const Json stuck = app.call("start_audit", {{"url", site_.url(GetParam().target)}, {"mode", GetParam().mode}});
    ASSERT_EQ(stuck.value("ok", false), true) << stuck.dump();
    stuck_run = stuck.at("value").get<std::int64_t>();
    // The slow page's request is in flight when the process dies.
    ASSERT_TRUE(asked_for(site_, "/slow")) << "the audit never asked for the slow page";
    const Json crawling = app.call("get_run", {{"runId", stuck_run}});
    ASSERT_TRUE(crawling.at("value").at("status").contains("Crawling")) << crawling.dump();
    auto workspace = open_workspace(data_home_.path());
    ASSERT_NE(workspace, nullptr);
    before = dump_without(*workspace, "runs", stuck_run);
    app.kill_hard();
  }

  RunningApp again(ZELQOR_PROGRAM, {"--serve"}, data_home_.path(), "");
  ASSERT_TRUE(again.serving()) << again.process().error_text();
  const Json run = again.call("get_run", {{"runId", stuck_run}});
  EXPECT_EQ(run.at("value").at("status"), Json({{"Failed", {{"cause", "Audit was interrupted before completion."}}}}))
      << run.dump();
  EXPECT_EQ(run.at("value").at("mode"), GetParam().mode);
  auto workspace = open_workspace(data_home_.path());
  ASSERT_NE(workspace, nullptr);
  EXPECT_EQ(test_support::query_cell(*workspace, "SELECT completed_at IS NOT NULL FROM runs WHERE id = " +
                                                     std::to_string(stuck_run)),
            "1");
  EXPECT_EQ(dump_without(*workspace, "runs", stuck_run), before);
  EXPECT_EQ(integrity_check(*workspace), "ok");
}

INSTANTIATE_TEST_SUITE_P(Modes, KilledDuringAudit,
                         ::testing::Values(StuckAudit{"SingleUrl", "/slow", "SingleUrl"},
                                           StuckAudit{"SiteCrawl", "/", {{"SiteCrawl", {{"max_pages", 10}}}}}),
                         [](const auto& info) { return info.param.name; });

TEST_F(KilledProcess, AKillDuringABacklinkDiscoveryLeavesItFailedAfterTheRestartAndKeepsTheAudit) {
  site_.on("/", ScriptedResponse::html("<html><head><title>Bakery</title></head><body><a href=\"" +
                                       referrer_.url("/review") + "\">A review</a></body></html>"));
  ScriptedResponse silent;
  silent.never_answer = true;
  referrer_.on("/review", silent);

  std::int64_t discovery_id = 0;
  std::int64_t target_id = 0;
  std::string before;
  {
    RunningApp app(ZELQOR_APP_PROCESS, {"kill-token"}, data_home_.path(), "kill-token");
    ASSERT_TRUE(app.serving()) << app.process().error_text();
    const Json started = app.call("start_audit", {{"url", site_.url("/")}, {"mode", "SingleUrl"}});
    ASSERT_EQ(started.value("ok", false), true) << started.dump();
    const Json run = app.poll("get_run", {{"runId", started.at("value")}}, finished);
    ASSERT_EQ(run.value("status", Json()), "Done") << run.dump();
    target_id = run.at("target_id").get<std::int64_t>();

    const Json discovery = app.call("start_backlink_discovery", {{"targetId", target_id}, {"maxPages", 10}});
    ASSERT_EQ(discovery.value("ok", false), true) << discovery.dump();
    discovery_id = discovery.at("value").get<std::int64_t>();
    // Killed while the discovery waits on the referring page.
    ASSERT_TRUE(asked_for(referrer_, "/review")) << "the discovery never asked for the referring page";
    EXPECT_EQ(app.call("get_backlink_discovery", {{"targetId", target_id}}).at("value").at("status"), "Running");
    auto workspace = open_workspace(data_home_.path());
    ASSERT_NE(workspace, nullptr);
    before = dump_without(*workspace, "backlink_discoveries", discovery_id);
    app.kill_hard();
  }

  RunningApp again(ZELQOR_APP_PROCESS, {"kill-token"}, data_home_.path(), "kill-token");
  ASSERT_TRUE(again.serving()) << again.process().error_text();
  const Json discovery = again.call("get_backlink_discovery", {{"targetId", target_id}});
  EXPECT_EQ(discovery.at("value").at("status"), "Failed") << discovery.dump();
  EXPECT_EQ(discovery.at("value").at("detail"), "Discovery was interrupted before completion.") << discovery.dump();
  auto workspace = open_workspace(data_home_.path());
  ASSERT_NE(workspace, nullptr);
  EXPECT_EQ(dump_without(*workspace, "backlink_discoveries", discovery_id), before);
  EXPECT_EQ(integrity_check(*workspace), "ok");
}

}  // namespace
}  // namespace zelqor::system_tests

// A process killed with SIGKILL in the middle of its work, then started again on the same
// workspace: the unfinished row reads failed with the interruption text, every other row is as it
// was before the kill, and the database passes its integrity check.
//
// The audit half runs the program itself. The discovery half runs the application in a process of
// its own (system_app_process) whose discovery may visit the loopback fixture hosts, which the
// program's discovery never contacts.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "db/db_state.hpp"
#include "support/scripted_http_server.hpp"
#include "support/temp_dir.hpp"
#include "system/child_process.hpp"
#include "system/workspace_dump.hpp"

namespace zelqor::system_tests {
namespace {

using Json = nlohmann::json;
using test_support::ScriptedHttpServer;
using test_support::ScriptedResponse;
using namespace std::chrono_literals;

constexpr auto kLimit = 20s;

// A started process and a client of its page server.
class RunningApp {
 public:
  RunningApp(const std::string& program, std::vector<std::string> arguments, const std::filesystem::path& data_home,
             const std::string& token)
      : process_(program, arguments, {"XDG_DATA_HOME=" + data_home.string(), "ZELQ_AUDIT_LOG=", "NO_COLOR=1"}),
        token_(token) {
    const auto address = process_.line_starting_with("http://127.0.0.1:", kLimit);
    if (!address) return;
    const std::string rest = address->substr(std::string("http://127.0.0.1:").size());
    if (rest.find("/#token=" + token) == std::string::npos && !token.empty()) return;
    token_ = rest.substr(rest.find("#token=") + 7);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", std::stoi(rest));
    client_->set_read_timeout(kLimit);
  }

  [[nodiscard]] bool serving() const { return client_ != nullptr; }
  ChildProcess& process() { return process_; }

  Json call(const std::string& command, const Json& args) {
    const auto response =
        client_->Post(("/ipc/" + command).c_str(), {{"X-Zelqor-Token", token_}}, args.dump(), "application/json");
    return response ? Json::parse(response->body, nullptr, false) : Json();
  }

  // Calls until `done` holds for the reply's value; the last value, or null at the limit.
  Json poll(const std::string& command, const Json& args, const std::function<bool(const Json&)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      const Json reply = call(command, args);
      if (reply.is_object() && reply.value("ok", false) && done(reply.at("value"))) return reply.at("value");
      std::this_thread::sleep_for(10ms);
    }
    return Json();
  }

  void kill_hard() {
    process_.kill(SIGKILL);
    process_.wait_exit(kLimit);
  }

 private:
  ChildProcess process_;
  std::string token_;
  std::unique_ptr<httplib::Client> client_;
};

bool finished(const Json& run) {
  const Json& status = run.at("status");
  return status == "Done" || (status.is_object() && status.contains("Failed"));
}

std::unique_ptr<db::DbState> open_workspace(const std::filesystem::path& data_home) {
  auto connection = db::Connection::open(data_home / "app.zelqor.desktop" / "zelq_audit.db");
  if (!connection.ok()) return nullptr;
  return std::make_unique<db::DbState>(std::move(connection).value());
}

// The dump without the rows the interruption may change.
std::string dump_without(db::DbState& db, const std::string& table, std::int64_t id) {
  std::string dump = workspace_dump(db);
  for (const auto& row : test_support::query_cells(db, "SELECT * FROM " + table + " WHERE id = " + std::to_string(id))) {
    std::string line = "  ";
    for (const auto& cell : row) line += cell + "|";
    line += "\n";
    const std::size_t at = dump.find(line);
    if (at != std::string::npos) dump.erase(at, line.size());
  }
  return dump;
}

// True once `server` has been asked for `target`, false when that did not happen within the limit.
bool asked_for(const ScriptedHttpServer& server, const std::string& target) {
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& request : server.requests()) {
      if (request.target == target) return true;
    }
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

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

// SIGTERM while an audit waits on a page that never answers: the process stops the audit's fetch
// instead of waiting for it and exits 0 at once; the run, left unfinished, reads failed after the
// next start.
TEST_F(KilledProcess, ASigtermDuringAnAuditEndsTheProcessAtOnceAndTheRestartFailsTheRun) {
  ScriptedResponse silent;
  silent.never_answer = true;
  site_.on("/slow", silent);

  std::int64_t stuck_run = 0;
  {
    RunningApp app(ZELQOR_PROGRAM, {"--serve"}, data_home_.path(), "");
    ASSERT_TRUE(app.serving()) << app.process().error_text();
    const Json stuck = app.call("start_audit", {{"url", site_.url("/slow")}, {"mode", "SingleUrl"}});
    ASSERT_EQ(stuck.value("ok", false), true) << stuck.dump();
    stuck_run = stuck.at("value").get<std::int64_t>();
    ASSERT_TRUE(asked_for(site_, "/slow")) << "the audit never asked for the slow page";

    app.process().kill(SIGTERM);
    const auto status = app.process().wait_exit(kLimit);
    // The page never answers: a process that waited for its fetch would outlast the limit.
    ASSERT_TRUE(status.has_value()) << "still running " << kLimit.count() << " s after SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
  }

  RunningApp again(ZELQOR_PROGRAM, {"--serve"}, data_home_.path(), "");
  ASSERT_TRUE(again.serving()) << again.process().error_text();
  EXPECT_EQ(again.call("get_run", {{"runId", stuck_run}}).at("value").at("status"),
            Json({{"Failed", {{"cause", "Audit was interrupted before completion."}}}}));
}

}  // namespace
}  // namespace zelqor::system_tests

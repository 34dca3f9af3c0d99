// The first road through the whole program: the page starts a single-page audit over the page
// server and polls get_run until the run is done, as the page does.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <functional>
#include <future>
#include <limits>
#include <string>
#include <thread>

#include "app/test_app.hpp"
#include "runs/commands.hpp"
#include "support/scripted_http_server.hpp"
#include "support/test_workspace.hpp"
#include "support/bounded_wait.hpp"

namespace zelqor::app {
namespace {

using Json = nlohmann::json;
// The audited site outlives the application's work on it: the fixture stops that work first.
class AuditRoad : public test_support::AppTest {
 protected:
  test_support::ScriptedHttpServer site_;
};

TEST_F(AuditRoad, StartAuditThenPollingGetRunReachesDone) {
  site_.on("/", test_support::ScriptedResponse::html(
                   "<html lang=\"en\"><head><title>Fixture site</title></head><body><h1>Hello</h1></body></html>"));
  ASSERT_NO_FATAL_FAILURE(serve_page("road-token"));

  httplib::Client client("127.0.0.1", page_port_);
  client.set_read_timeout(std::chrono::seconds(10));
  const httplib::Headers headers = {{"X-Zelqor-Token", "road-token"}};
  const auto call = [&](const std::string& command, const Json& args) {
    const auto response = client.Post(("/ipc/" + command).c_str(), headers, args.dump(), "application/json");
    EXPECT_TRUE(response);
    return response ? Json::parse(response->body) : Json();
  };

  const Json started = call("start_audit", {{"url", site_.url("/")}, {"mode", "SingleUrl"}, {"localApplicable", false}});
  ASSERT_EQ(started.at("ok"), true) << started.dump();
  const std::int64_t run_id = started.at("value").get<std::int64_t>();

  Json run;
  // A stuck audit fails the test once the deadline has passed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    run = call("get_run", {{"runId", run_id}});
    ASSERT_EQ(run.at("ok"), true) << run.dump();
    const Json& status = run.at("value").at("status");
    if (status == "Done" || status.contains("Failed")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const Json& value = run.at("value");
  EXPECT_EQ(value.at("status"), "Done") << run.dump();
  EXPECT_EQ(value.at("target_url"), site_.url("/"));
  EXPECT_EQ(value.at("mode"), "SingleUrl");
  EXPECT_TRUE(value.at("scores").is_object()) << run.dump();

  const Json sites = call("list_sites", Json::object());
  ASSERT_EQ(sites.at("value").size(), 1u) << sites.dump();
  EXPECT_EQ(sites.at("value")[0].at("latest_status"), "Done");
  EXPECT_EQ(sites.at("value")[0].at("hostname"), "127.0.0.1");
  const Json runs = call("list_runs", {{"targetId", nullptr}});
  ASSERT_EQ(runs.at("value").size(), 1u) << runs.dump();
  EXPECT_EQ(call("start_audit", {{"url", site_.url("/")}, {"mode", {{"Competitor", {{"competitors", Json::array()}, {"max_pages_each", 1}}}}}})
                .at("error")
                .value("type", ""),
            "Crawl");
  EXPECT_EQ(call("cancel_audit", {{"runId", run_id}}).dump(), R"({"ok":true,"value":null})");
}

using test_support::eventually;

// A page that keeps the parser busy for minutes once its nesting limit is lifted (its parse time
// grows with the square of the depth): a cancel and the end of the application must not wait for
// it. The limits below catch a wait for the parse, not a slow machine.
TEST_F(AuditRoad, ACancelAndTheApplicationsEndDoNotWaitForABusyAudit) {
  context().audit_options().parse_budget.nesting_levels = std::numeric_limits<std::size_t>::max();
  context().audit_options().parse_budget.processor_time = std::chrono::hours(1);
  std::string deep = "<body>";
  for (int i = 0; i < 200'000; ++i) deep += "<div>";
  site_.on("/", test_support::ScriptedResponse::html(deep));

  const auto start = [this] {
    return runs::start_audit(context().db(), context().auth(), context().background(), context().live_runs(),
                             context().audit_options(), runs::StartAuditRequest{site_.url("/"), audit::AuditMode{}, false});
  };
  const auto analyzing = [this](std::int64_t run_id) {
    return test_support::query_cell(context().db(), "SELECT status FROM runs WHERE id = " + std::to_string(run_id)) ==
           "analyzing:0:1";
  };

  const auto first = start();
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(eventually([&] { return analyzing(*first); }));
  ASSERT_TRUE(runs::cancel_audit(context().db(), *first).ok());
  EXPECT_TRUE(eventually([this] { return context().background().running() == 0; }));

  const auto second = start();
  ASSERT_TRUE(second.ok());
  ASSERT_TRUE(eventually([&] { return analyzing(*second); }));
  std::future<void> ending = std::async(std::launch::async, [this] { context_.reset(); });
  EXPECT_EQ(ending.wait_for(test_support::kStuckAfter), std::future_status::ready);
}

}  // namespace
}  // namespace zelqor::app

// The first road through the whole program: the page starts a single-page audit over the page
// server and polls get_run until the run is done, as the page does.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <thread>

#include "app/test_app.hpp"
#include "support/scripted_http_server.hpp"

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

}  // namespace
}  // namespace zelqor::app

// The first road through the whole program: the page starts a single-page audit over the page
// server and polls get_run until the run is done, as the page does.

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/command_table.hpp"
#include "app/setup.hpp"
#include "bridge/dispatch.hpp"
#include "bridge/page_server.hpp"
#include "support/scripted_http_server.hpp"

namespace zelqor::app {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

TEST(AuditRoad, StartAuditThenPollingGetRunReachesDone) {
  test_support::ScriptedHttpServer site;
  site.on("/", test_support::ScriptedResponse::html(
                   "<html lang=\"en\"><head><title>Fixture site</title></head><body><h1>Hello</h1></body></html>"));

  const fs::path root = fs::temp_directory_path() / ("zelqor-road-" + std::to_string(::getpid()));
  fs::remove_all(root);
  SetupInputs inputs;
  inputs.config = generate_context({});
  inputs.xdg_data_home = root.c_str();
  {
    auto context = setup_app(std::move(inputs));
    ASSERT_TRUE(context.ok()) << context.error();
    bridge::CommandRegistry registry;
    register_commands(registry, **context);
    const bridge::Dispatcher dispatcher(registry, [&](std::function<void()> job) {
      (*context)->runtime().spawn(std::move(job));
    });
    bridge::PageServer server(dispatcher, bridge::AssetTable(), bridge::PageServerOptions{0, "road-token"});
    const auto port = server.bind();
    ASSERT_TRUE(port.ok());
    std::thread serving([&server] { server.serve(); });

    httplib::Client client("127.0.0.1", *port);
    const httplib::Headers headers = {{"X-Zelqor-Token", "road-token"}};
    const auto call = [&](const std::string& command, const Json& args) {
      const auto response = client.Post(("/ipc/" + command).c_str(), headers, args.dump(), "application/json");
      EXPECT_TRUE(response);
      return response ? Json::parse(response->body) : Json();
    };

    const Json started = call("start_audit", {{"url", site.url("/")}, {"mode", "SingleUrl"}, {"localApplicable", false}});
    ASSERT_EQ(started.at("ok"), true) << started.dump();
    const std::int64_t run_id = started.at("value").get<std::int64_t>();

    Json run;
    for (int poll = 0; poll < 2000; ++poll) {
      run = call("get_run", {{"runId", run_id}});
      ASSERT_EQ(run.at("ok"), true) << run.dump();
      const Json& status = run.at("value").at("status");
      if (status == "Done" || status.contains("Failed")) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const Json& value = run.at("value");
    EXPECT_EQ(value.at("status"), "Done") << run.dump();
    EXPECT_EQ(value.at("target_url"), site.url("/"));
    EXPECT_EQ(value.at("mode"), "SingleUrl");
    EXPECT_TRUE(value.at("scores").is_object()) << run.dump();

    const Json sites = call("list_sites", Json::object());
    ASSERT_EQ(sites.at("value").size(), 1u) << sites.dump();
    EXPECT_EQ(sites.at("value")[0].at("latest_status"), "Done");
    EXPECT_EQ(sites.at("value")[0].at("hostname"), "127.0.0.1");
    const Json runs = call("list_runs", {{"targetId", nullptr}});
    ASSERT_EQ(runs.at("value").size(), 1u) << runs.dump();
    EXPECT_EQ(call("start_audit", {{"url", site.url("/")}, {"mode", {{"Competitor", {{"competitors", Json::array()}, {"max_pages_each", 1}}}}}})
                  .at("error")
                  .value("type", ""),
              "Crawl");
    EXPECT_EQ(call("cancel_audit", {{"runId", run_id}}).dump(), R"({"ok":true,"value":null})");

    server.stop();
    serving.join();
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace zelqor::app

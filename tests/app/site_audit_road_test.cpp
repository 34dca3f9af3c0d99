// A site crawl driven through the page server as the page drives it: settings saved, the audit
// started, and cancelled while the crawl pauses between batches.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "app/test_app.hpp"
#include "settings/settings.hpp"
#include "support/scripted_http_server.hpp"
#include "support/test_workspace.hpp"
#include "support/bounded_wait.hpp"

namespace zelqor::app {
namespace {

using Json = nlohmann::json;

using test_support::eventually;

class SiteAuditRoad : public test_support::AppTest {
 protected:
  std::string status_of(std::int64_t run_id) {
    return test_support::query_cell(context().db(), "SELECT status FROM runs WHERE id = " + std::to_string(run_id));
  }

  test_support::ScriptedHttpServer site_;
};

TEST_F(SiteAuditRoad, CancelAuditEndsTheCrawlsPauseBetweenBatches) {
  site_.on("/", test_support::ScriptedResponse::html("<title>Home</title><a href=\"/a\">a</a><a href=\"/b\">b</a>"));
  ASSERT_NO_FATAL_FAILURE(serve_page("road-token"));

  // At the slowest rate the first batch, the root alone, must last four seconds: the crawl
  // pauses for nearly all of them once the root is in.
  settings::Settings slow;
  slow.crawl.rate_limit_rps = 0.25F;
  ASSERT_EQ(call_page("save_settings", {{"settings", Json::parse(settings::settings_json(slow))}}).at("ok"), true);
  const Json started =
      call_page("start_audit", {{"url", site_.url("/")}, {"mode", {{"SiteCrawl", {{"max_pages", 20}}}}}});
  ASSERT_EQ(started.at("ok"), true) << started.dump();
  const std::int64_t run_id = started.at("value").get<std::int64_t>();
  ASSERT_TRUE(eventually([&] { return status_of(run_id).starts_with("crawling:1:"); }, std::chrono::seconds(10)))
      << status_of(run_id);

  ASSERT_EQ(call_page("cancel_audit", {{"runId", run_id}}).dump(), R"({"ok":true,"value":null})");
  // Well within the pause's remaining four seconds, the crawl has seen the cancel and ended.
  EXPECT_TRUE(eventually([this] { return context().background().running() == 0; }, std::chrono::milliseconds(1500)));
  EXPECT_EQ(status_of(run_id), "cancelled");
  EXPECT_EQ(site_.request_count(), 3u);  // robots.txt, sitemap.xml and the root: no page after the cancel
}

}  // namespace
}  // namespace zelqor::app

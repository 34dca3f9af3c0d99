// Backlinks through the page server, as the page uses them: an audit of a fixture site stores its
// external links, a discovery started from them is polled until it is done, and the backlink it
// found shows in the list and the link totals.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <thread>

#include "app/test_app.hpp"
#include "backlinks/address_policy.hpp"
#include "support/scripted_http_server.hpp"

namespace zelqor::app {
namespace {

using Json = nlohmann::json;

// Two fixture servers on different loopback addresses, so the referrer is a different host from
// the audited site.
class BacklinkRoad : public test_support::AppTest {
 protected:
  test_support::ScriptedHttpServer site_{"127.0.0.1"};
  test_support::ScriptedHttpServer referrer_{"127.0.0.2"};
};

TEST_F(BacklinkRoad, StartDiscoveryThenPollingReachesDoneWithTheBacklinkListed) {
  // The fixture hosts are on loopback, which the real address policy refuses.
  context().discovery_options().address_policy = [](const http::PeerAddress& address) {
    return address.bytes[0] == 127 || backlinks::is_public_address(address);
  };
  // No interface addresses are reported to the discovery, so none of them can count against a
  // fixture host.
  context().discovery_options().interface_addresses = [] { return std::vector<http::PeerAddress>(); };
  // A 1 ms pause between batches keeps the discovery's run within the polling deadline.
  context().discovery_options().batch_pause = std::chrono::milliseconds(1);
  // The site's only page links to the referrer's review, which links back to the site with the
  // anchor text checked at the end.
  site_.on("/", test_support::ScriptedResponse::html("<html><head><title>Bakery</title></head><body>"
                                                     "<a href=\"" + referrer_.url("/review") + "\">A review</a>"
                                                     "</body></html>"));
  referrer_.on("/review", test_support::ScriptedResponse::html("<a href=\"" + site_.url("/") + "\">Best bakery</a>"));
  ASSERT_NO_FATAL_FAILURE(serve_page("links-token"));

  httplib::Client client("127.0.0.1", page_port_);
  const httplib::Headers headers = {{"X-Zelqor-Token", "links-token"}};
  // A missing response records a failure and gives null JSON, so the later .at() calls fail the
  // test as well instead of reading garbage.
  const auto call = [&](const std::string& command, const Json& args) {
    const auto response = client.Post(("/ipc/" + command).c_str(), headers, args.dump(), "application/json");
    EXPECT_TRUE(response);
    return response ? Json::parse(response->body) : Json();
  };
  // Polls until finished() accepts a reply or 20 seconds pass. It then returns the last reply
  // either way, so the assertions that follow report an unfinished status.
  const auto poll = [&](const std::string& command, const Json& args, auto finished) {
    Json reply;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      reply = call(command, args);
      if (finished(reply)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return reply;
  };

  const Json audit = call("start_audit", {{"url", site_.url("/")}, {"mode", "SingleUrl"}, {"localApplicable", false}});
  ASSERT_EQ(audit.at("ok"), true) << audit.dump();
  const Json run = poll("get_run", {{"runId", audit.at("value")}}, [](const Json& reply) {
    const Json& status = reply.at("value").at("status");
    return status == "Done" || status.contains("Failed");
  });
  ASSERT_EQ(run.at("value").at("status"), "Done") << run.dump();
  // The run's target_id ties the audit to the discovery and backlink commands below.
  const std::int64_t target_id = run.at("value").at("target_id").get<std::int64_t>();

  // Before any discovery has started for the target, the reply is ok with a null value rather than
  // an error.
  EXPECT_EQ(call("get_backlink_discovery", {{"targetId", target_id}}).dump(), R"({"ok":true,"value":null})");
  const Json started = call("start_backlink_discovery", {{"targetId", target_id}, {"maxPages", 50}});
  ASSERT_EQ(started.at("ok"), true) << started.dump();
  // Pending and Running are the states that are still in progress; anything else ends the polling.
  const Json done = poll("get_backlink_discovery", {{"targetId", target_id}}, [](const Json& reply) {
    const Json& status = reply.at("value").at("status");
    return status != "Pending" && status != "Running";
  });
  const Json& discovery = done.at("value");
  EXPECT_EQ(discovery.at("id"), started.at("value"));
  EXPECT_EQ(discovery.at("status"), "Done") << done.dump();
  // One page scanned and one source found: the referrer's review, which is the single external
  // link the site's page carries.
  EXPECT_EQ(discovery.at("pages_scanned"), 1);
  EXPECT_EQ(discovery.at("sources_found"), 1);
  EXPECT_EQ(discovery.at("max_pages"), 50);

  // The review is listed as a discovered backlink, with the anchor text of its link back to the
  // site.
  const Json backlinks = call("list_backlinks", {{"targetId", target_id}});
  ASSERT_EQ(backlinks.at("value").size(), 1u) << backlinks.dump();
  EXPECT_EQ(backlinks.at("value")[0].at("source_url"), referrer_.url("/review"));
  EXPECT_EQ(backlinks.at("value")[0].at("anchor_text"), "Best bakery");
  EXPECT_EQ(backlinks.at("value")[0].at("origin"), "Discovered");
  const Json insights = call("get_link_insights", {{"targetId", target_id}});
  EXPECT_EQ(insights.at("value").at("backlinks_live"), 1) << insights.dump();
  // backlinks_live and external_links both count the single review link, from opposite directions.
  EXPECT_EQ(insights.at("value").at("external_links"), 1) << insights.dump();

  // A check of a source on the site's own host is refused in the system's words.
  const Json refused = call("check_backlink", {{"targetId", target_id}, {"sourceUrl", site_.url("/blog")}});
  EXPECT_EQ(refused.dump(),
            R"({"error":{"message":"A backlink source must be on a different domain.","type":"InvalidUrl"},"ok":false})");
  // Cancelling a discovery that is already done is still answered ok with a null value.
  EXPECT_EQ(call("cancel_backlink_discovery", {{"discoveryId", discovery.at("id")}}).dump(), R"({"ok":true,"value":null})");
}

}  // namespace
}  // namespace zelqor::app

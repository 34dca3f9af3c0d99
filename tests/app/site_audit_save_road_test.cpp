// The page's calls while a site audit's save is half written, through the page server as the page
// makes them: the save stops after its first step until the call is answered, then goes on.
// Whatever the call, it is answered and does what it says: settings are saved, a second audit of
// the site is refused with the usual text, a cancel ends the run with nothing of it kept, another
// site is audited to its end, and readers see the run as still scoring.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <string>

#include "app/test_app.hpp"
#include "settings/settings.hpp"
#include "support/bounded_wait.hpp"
#include "support/scripted_http_server.hpp"
#include "support/test_workspace.hpp"

namespace zelqor::app {
namespace {

using Json = nlohmann::json;
using test_support::ScriptedResponse;

// Declared ahead so that the callbacks of CallDuringSave can take a SaveRoad& before the fixture,
// whose parameter type is CallDuringSave, is defined.
class SaveRoad;

// A call made while the save waits, what it must answer, and how the run ends once it goes on.
struct CallDuringSave {
  std::string name;
  // Runs while the held save waits at the end of its first step; the test releases the save before
  // it checks what this returned.
  std::function<Json(SaveRoad&)> call;
  // Checks the reply only after the save has been released, so the save goes on even when a check
  // fails.
  std::function<void(SaveRoad&, const Json& reply)> expect_reply;
  // The run's status text once everything has ended; "done" expects the four crawled pages kept,
  // anything else expects no rows of the run at all.
  std::string final_status;
  // Does nothing by default, so cases without a later check can leave it out.
  std::function<void(SaveRoad&)> expect_after = [](SaveRoad&) {};
};

// Lets gtest print a parameter by its name in failure output rather than as raw bytes.
void PrintTo(const CallDuringSave& call, std::ostream* out) { *out << call.name; }

class SaveRoad : public test_support::AppTest, public ::testing::WithParamInterface<CallDuringSave> {
 public:
  // Every page call here waits kStuckAfter for its reply; a call stuck behind the held save comes
  // back as null and is reported as unanswered.
  Json call(const std::string& command, const Json& args) { return call_page(command, args, test_support::kStuckAfter); }

  std::string cell(const std::string& sql) { return test_support::query_cell(context().db(), sql); }
  std::string status_of(std::int64_t run_id) {
    return cell("SELECT status FROM runs WHERE id = " + std::to_string(run_id));
  }
  std::string rows_of(std::int64_t run_id) {
    const std::string id = std::to_string(run_id);
    // The findings and links parts are comparisons, so SQLite gives 1 or 0 rather than a count; at
    // the pause this reads "1 pages, 1 findings, 1 links, 1 marks".
    return cell("SELECT (SELECT COUNT(*) FROM pages WHERE run_id = " + id + ") || ' pages, ' || "
                "((SELECT COUNT(*) FROM findings WHERE run_id = " + id + ") > 0) || ' findings, ' || "
                "((SELECT COUNT(*) FROM page_links WHERE run_id = " + id + ") > 0) || ' links, ' || "
                "(SELECT COUNT(*) FROM checkpoints WHERE run_id = " + id + ") || ' marks'");
  }

  Json start_site_audit(const test_support::ScriptedHttpServer& server) {
    return call("start_audit", {{"url", server.url("/")}, {"mode", {{"SiteCrawl", {{"max_pages", 10}}}}}});
  }

  // The root links to /a, /b and /c, and each of these links back, so a finished crawl keeps 4
  // pages, well under max_pages of 10.
  static void serve_site(test_support::ScriptedHttpServer& server) {
    server.on("/", ScriptedResponse::html("<title>Home</title><h1>Home</h1><a href=\"/a\">a</a><a href=\"/b\">b</a>"
                                          "<a href=\"/c\">c</a>"));
    for (const std::string page : {"/a", "/b", "/c"}) {
      server.on(page, ScriptedResponse::html("<title>Page " + page + "</title><h1>Page</h1><a href=\"/\">home</a>"));
    }
  }

  // Set before the case's call runs; the Cancel and ReadTheRun cases read it.
  std::int64_t saving_run_ = 0;
  // The two servers listen on different loopback addresses, so their root URLs differ.
  test_support::ScriptedHttpServer site_{"127.0.0.1"};
  test_support::ScriptedHttpServer other_site_{"127.0.0.2"};
};

TEST_P(SaveRoad, ACallMadeWhileTheSaveIsHalfWrittenIsAnsweredAndDoesWhatItSays) {
  const CallDuringSave& during = GetParam();
  serve_site(site_);
  serve_site(other_site_);
  ASSERT_NO_FATAL_FAILURE(serve_page("save-token"));
  settings::Settings fast;
  fast.crawl.rate_limit_rps = 20.0F;
  ASSERT_EQ(call("save_settings", {{"settings", Json::parse(settings::settings_json(fast))}}).at("ok"), true);

  // The first save to get past a step waits there; every other save goes straight through.
  std::latch paused(1);
  std::latch resume(1);
  std::atomic<bool> held{false};
  context().audit_options().save_steps = audit::SaveSteps{
      .step_time = std::chrono::milliseconds(0), .between_steps = [&] {
        // exchange returns false only to the first caller, so only one save ever pauses; the other
        // site's save in AuditAnotherSiteToItsEnd passes straight through.
        if (held.exchange(true)) return;
        paused.count_down();
        (void)test_support::opens_within(resume);
      }};

  const Json started = start_site_audit(site_);
  ASSERT_EQ(started.value("ok", false), true) << started.dump();
  saving_run_ = started.at("value").get<std::int64_t>();
  ASSERT_TRUE(test_support::opens_within(paused)) << "the save never reached the end of its first step";
  // At the pause the run reads as scoring, with exactly one row of each kind written.
  ASSERT_EQ(status_of(saving_run_), "scoring");
  ASSERT_EQ(rows_of(saving_run_), "1 pages, 1 findings, 1 links, 1 marks");

  // The call is made before resume opens, so any reply it gets was given while the save still
  // waited.
  const Json reply = during.call(*this);
  resume.count_down();
  during.expect_reply(*this, reply);

  // Waits for every background task, the second audit's included, before the final rows are read.
  EXPECT_TRUE(test_support::eventually([&] { return context().background().running() == 0; }));
  EXPECT_EQ(status_of(saving_run_), during.final_status);
  // A cancel leaves no row behind, checkpoint marks included; a finished save keeps four pages but
  // no marks.
  EXPECT_EQ(rows_of(saving_run_), during.final_status == "done" ? "4 pages, 1 findings, 1 links, 0 marks"
                                                                : "0 pages, 0 findings, 0 links, 0 marks");
  during.expect_after(*this);
}

Json ok_null() { return Json::parse(R"({"ok":true,"value":null})"); }

INSTANTIATE_TEST_SUITE_P(
    Calls, SaveRoad,
    ::testing::Values(
        CallDuringSave{
            "SaveSettings",
            [](SaveRoad& road) {
              settings::Settings changed;
              changed.crawl.user_agent = "saved-during-the-save/1";
              return road.call("save_settings", {{"settings", Json::parse(settings::settings_json(changed))}});
            },
            [](SaveRoad&, const Json& reply) { EXPECT_EQ(reply, ok_null()); },
            "done",
            [](SaveRoad& road) {
              // Reads the settings back to show that the save made mid-audit took effect.
              EXPECT_EQ(road.call("get_settings", Json::object()).at("value").at("crawl").at("user_agent"),
                        "saved-during-the-save/1");
            }},
        CallDuringSave{
            "StartTheSameSiteAgain", [](SaveRoad& road) { return road.start_site_audit(road.site_); },
            [](SaveRoad&, const Json& reply) {
              // The expected text is split over two raw literals; together they read as a single
              // message.
              EXPECT_EQ(reply, Json::parse(R"({"ok":false,"error":{"message":"An audit is already running for this )"
                                           R"(site.","type":"Crawl"}})"));
            },
            "done"},
        CallDuringSave{
            "Cancel", [](SaveRoad& road) { return road.call("cancel_audit", {{"runId", road.saving_run_}}); },
            [](SaveRoad&, const Json& reply) { EXPECT_EQ(reply, ok_null()); }, "cancelled"},
        CallDuringSave{
            "AuditAnotherSiteToItsEnd",
            [](SaveRoad& road) {
              const Json started = road.start_site_audit(road.other_site_);
              // A refused start is handed back as the reply, so that the reply check reports it.
              if (!started.value("ok", false)) return started;
              // The other site's run goes through crawling, analysis and saving while the first
              // save still waits.
              const std::int64_t other = started.at("value").get<std::int64_t>();
              // Crawled, analysed and saved while the first save still waits.
              EXPECT_TRUE(test_support::eventually([&] { return road.status_of(other) == "done"; }))
                  << road.status_of(other);
              return road.call("get_run", {{"runId", other}});
            },
            [](SaveRoad&, const Json& reply) { EXPECT_EQ(reply.at("value").at("status"), "Done") << reply.dump(); },
            "done"},
        CallDuringSave{
            "ReadTheRun",
            [](SaveRoad& road) {
              // The four reads go into one object, so that a single reply check sees them all.
              return Json{{"run", road.call("get_run", {{"runId", road.saving_run_}})},
                          {"runs", road.call("list_runs", Json::object())},
                          {"pages", road.call("get_run_pages", {{"runId", road.saving_run_}})},
                          {"findings", road.call("get_findings", {{"runId", road.saving_run_}})}};
            },
            [](SaveRoad& road, const Json& reply) {
              // Readers see only the status of the half-written run: its page list and its
              // findings come back empty although one row of each is already in the tables.
              EXPECT_EQ(reply.at("run").at("value").at("status"), "Scoring") << reply.dump();
              // The held run is the first one listed.
              EXPECT_EQ(reply.at("runs").at("value").at(0).at("id"), road.saving_run_) << reply.dump();
              EXPECT_EQ(reply.at("pages").at("value").at("pages"), Json::array()) << reply.dump();
              EXPECT_EQ(reply.at("findings"), Json::parse(R"({"ok":true,"value":[]})"));
            },
            "done"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zelqor::app

// SIGTERM while a piece of work waits on a server that never finishes its answer, or is held open
// by a seam of the application process (a site audit's save between two steps, the long parse of
// a backlink source): the application ends at once, with exit status 0, instead of waiting for the
// work's time limits or its end.
// After the next start the work's own row, if it has one, reads interrupted, and every other row
// is as it was (a finished audit among them).
//
// The application runs in a process of its own (system_app_process), which serves and ends
// exactly as the program does, with its outside services pointed at fixtures on loopback.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "auth/form_encoding.hpp"
#include "support/scripted_http_server.hpp"
#include "support/slow_html.hpp"
#include "support/temp_dir.hpp"
#include "system/app_process_seams.hpp"
#include "system/running_app.hpp"

namespace zelqor::system_tests {
namespace {

using test_support::ReceivedRequest;
using test_support::ScriptedHttpServer;
using test_support::ScriptedResponse;

// The work's own time limits are 12 s (a lookup's request), 30 s (a fetch) and, in the
// application process, 10 minutes (robots.txt and a sitemap), and the seams hold a save until the
// end and let a parse take 10 minutes: an application that waited for the work in flight would
// outlast this.
constexpr auto kEndLimit = 10s;

// Attributes of the backlink source whose parse takes minutes; the page stays under the fetch's
// 5 MiB.
constexpr int kHeavySourceAttributes = 300'000;

ScriptedResponse silent() {
  ScriptedResponse response;
  response.never_answer = true;
  return response;
}

// The row the end may leave unfinished, and its text once the next start has recovered it.
struct InterruptedRow {
  std::string table;
  std::int64_t id = 0;
  std::string recovered_sql;  // the query of the row's status text
  std::string recovered;
  // Queries ("SELECT * FROM ...") of rows that unfinished work had written, which the next start
  // removes.
  std::vector<std::string> removed_at_start;

  // The queries of every row the end or the next start may change.
  [[nodiscard]] std::vector<std::string> left_out() const {
    std::vector<std::string> queries{"SELECT * FROM " + table + " WHERE id = " + std::to_string(id)};
    queries.insert(queries.end(), removed_at_start.begin(), removed_at_start.end());
    return queries;
  }
};

// The rows of a run's save that has begun and not ended.
std::vector<std::string> unfinished_save_rows(std::int64_t run_id) {
  const std::string run = std::to_string(run_id);
  return {"SELECT * FROM checkpoints WHERE run_id = " + run, "SELECT * FROM pages WHERE run_id = " + run,
          "SELECT * FROM page_scores WHERE page_id IN (SELECT id FROM pages WHERE run_id = " + run + ")",
          "SELECT * FROM findings WHERE run_id = " + run, "SELECT * FROM page_links WHERE run_id = " + run};
}

std::string ordinary_page(const std::string& title, const std::string& links) {
  return "<html lang=\"en\"><head><title>" + title + "</title></head><body><h1>" + title +
         "</h1><p>Fresh bread every morning.</p>" + links + "</body></html>";
}

// The fixtures: the audited site, a site elsewhere, the outside services and where the lookup's
// HTTP probes connect. Whether the resolver and the registry bootstrap answer is up to the case.
struct Fixtures {
  Fixtures() {
    // The root links to a slow page of its own and to a slow page elsewhere (the discovery's seed).
    site.on("/", ScriptedResponse::html("<html lang=\"en\"><head><title>Bakery</title></head><body><h1>Hi</h1>"
                                        "<a href=\"/slow\">slow</a><a href=\"" +
                                        referrer.url("/review") + "\">A review</a></body></html>"));
    site.on("/slow", silent());
    referrer.on("/review", silent());
    referrer.on("/source", silent());
    services.otherwise([this](const ReceivedRequest& request) { return service_answer(request); });
    probes.otherwise([](const ReceivedRequest&) { return silent(); });
  }

  ScriptedHttpServer site{"127.0.0.1"};
  ScriptedHttpServer referrer{"127.0.0.2"};
  // The resolver, the registry bootstrap file and the identity provider.
  ScriptedHttpServer services{"127.0.0.3"};
  ScriptedHttpServer probes{"127.0.0.4"};
  std::atomic<bool> silent_resolver{false};
  std::atomic<bool> silent_bootstrap{false};

 private:
  ScriptedResponse service_answer(const ReceivedRequest& request) {
    const std::string& target = request.target;
    if (target.starts_with("/dns-query?")) {
      return silent_resolver ? silent() : ScriptedResponse::with_type("application/dns-json", R"({"Status":3})");
    }
    if (target == "/bootstrap.json") {
      return silent_bootstrap ? silent() : ScriptedResponse::with_type("application/json", R"({"services":[]})");
    }
    if (target.starts_with("/oauth2/authorize?")) {
      // The user signs in at once: back to the callback with a code and the state sent.
      const auth::FormPairs query = auth::parse_form_urlencoded(target.substr(target.find('?') + 1));
      return ScriptedResponse::redirect(302, auth::first_form_value(query, "redirect_uri").value_or("") +
                                                 "?code=the-code&state=" +
                                                 auth::first_form_value(query, "state").value_or(""));
    }
    return silent();  // the token endpoint
  }
};

// A case's view of the running application, with the calls it leaves waiting on a silent server.
class Scene {
 public:
  Scene(Fixtures& fixtures, RunningApp& app, std::int64_t target_id)
      : fixtures(fixtures), app(app), target_id(target_id) {}

  // Makes the call on a thread of its own, so that the signal comes while it waits.
  void call_in_background(std::string command, Json args) {
    calls_.push_back(std::async(std::launch::async, [this, command = std::move(command), args = std::move(args)] {
      return app.call(command, args);
    }));
  }

  std::optional<InterruptedRow> start_audit(const std::string& url, const Json& mode) const {
    const Json started = app.call("start_audit", {{"url", url}, {"mode", mode}});
    EXPECT_EQ(started.value("ok", false), true) << started.dump();
    if (!started.value("ok", false)) return std::nullopt;
    const std::int64_t id = started.at("value").get<std::int64_t>();
    return InterruptedRow{"runs", id, "SELECT status FROM runs WHERE id = " + std::to_string(id),
                          "failed:Audit was interrupted before completion."};
  }

  // True once the application process has printed `line` (a seam's sign that it holds the work
  // open), within the limit.
  bool printed(std::string_view line) const {
    return app.process().line_starting_with(std::string(line), kLimit).has_value();
  }

  Fixtures& fixtures;
  RunningApp& app;
  const std::int64_t target_id;

 private:
  std::vector<std::future<Json>> calls_;
};

// What a case started: whether it was seen waiting (on a silent server, or held by a seam), and
// its row.
struct Started {
  bool waiting = false;
  std::optional<InterruptedRow> row;
};

struct WorkInFlight {
  std::string name;
  std::function<Started(Scene& scene)> start;
  // Entries ("NAME=value") added to the application process's environment: the seams it switches on.
  std::vector<std::string> environment = {};
};

void PrintTo(const WorkInFlight& work, std::ostream* out) { *out << work.name; }

// True once `server` has accepted a connection, within the limit.
bool connected(const ScriptedHttpServer& server) {
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  while (server.connection_count() == 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

const Json kSiteCrawl = {{"SiteCrawl", {{"max_pages", 10}}}};

const WorkInFlight kWorkInFlight[] = {
    {"SinglePageAuditFetch",
     [](Scene& scene) {
       auto row = scene.start_audit(scene.fixtures.site.url("/slow"), "SingleUrl");
       return Started{asked_for(scene.fixtures.site, "/slow"), std::move(row)};
     }},
    {"SiteAuditRobotsTxt",
     [](Scene& scene) {
       scene.fixtures.site.on("/robots.txt", silent());
       auto row = scene.start_audit(scene.fixtures.site.url("/"), kSiteCrawl);
       return Started{asked_for(scene.fixtures.site, "/robots.txt"), std::move(row)};
     }},
    {"SiteAuditSitemap",
     [](Scene& scene) {
       scene.fixtures.site.on("/robots.txt", ScriptedResponse::with_type("text/plain", "Sitemap: /slow.xml\n"));
       scene.fixtures.site.on("/slow.xml", silent());
       auto row = scene.start_audit(scene.fixtures.site.url("/"), kSiteCrawl);
       return Started{asked_for(scene.fixtures.site, "/slow.xml"), std::move(row)};
     }},
    {"SiteAuditPageBatch",
     [](Scene& scene) {
       auto row = scene.start_audit(scene.fixtures.site.url("/"), kSiteCrawl);
       return Started{asked_for(scene.fixtures.site, "/slow"), std::move(row)};
     }},
    {"SiteAuditSave",
     [](Scene& scene) -> Started {
       // A site every page of which answers, so that the crawl ends and the save begins; the seam
       // holds the save after its first page.
       const std::vector<std::string> paths = {"/bread", "/cakes", "/visit"};
       std::string links;
       for (const std::string& path : paths) links += "<a href=\"" + path + "\">" + path.substr(1) + "</a>";
       scene.fixtures.site.on("/", ScriptedResponse::html(ordinary_page("Bakery", links)));
       for (const std::string& path : paths) {
         scene.fixtures.site.on(path, ScriptedResponse::html(ordinary_page(path.substr(1), "<a href=\"/\">home</a>")));
       }
       auto row = scene.start_audit(scene.fixtures.site.url("/"), kSiteCrawl);
       if (!row) return {};
       row->removed_at_start = unfinished_save_rows(row->id);
       return Started{scene.printed(kSiteSaveHeldLine), std::move(row)};
     },
     {std::string(kHoldSiteSaveVariable) + "=1"}},
    {"BacklinkCheck",
     [](Scene& scene) {
       scene.call_in_background("check_backlink",
                                {{"targetId", scene.target_id}, {"sourceUrl", scene.fixtures.referrer.url("/source")}});
       return Started{asked_for(scene.fixtures.referrer, "/source"), std::nullopt};
     }},
    {"BacklinkCheckParse",
     [](Scene& scene) {
       // The source answers at once with markup that keeps the parser busy for minutes.
       scene.fixtures.referrer.on("/heavy",
                                  ScriptedResponse::html(test_support::many_attributes_page(kHeavySourceAttributes)));
       scene.call_in_background("check_backlink",
                                {{"targetId", scene.target_id}, {"sourceUrl", scene.fixtures.referrer.url("/heavy")}});
       return Started{scene.printed(kBacklinkParseUnderWayLine), std::nullopt};
     },
     {std::string(kLongBacklinkParseVariable) + "=1"}},
    {"BacklinkDiscovery",
     [](Scene& scene) -> Started {
       const Json started =
           scene.app.call("start_backlink_discovery", {{"targetId", scene.target_id}, {"maxPages", 10}});
       EXPECT_EQ(started.value("ok", false), true) << started.dump();
       if (!started.value("ok", false)) return {};
       const std::int64_t id = started.at("value").get<std::int64_t>();
       return Started{asked_for(scene.fixtures.referrer, "/review"),
                      InterruptedRow{"backlink_discoveries", id,
                                     "SELECT status || ':' || detail FROM backlink_discoveries WHERE id = " +
                                         std::to_string(id),
                                     "failed:Discovery was interrupted before completion."}};
     }},
    {"DomainLookupQuestion",
     [](Scene& scene) {
       scene.fixtures.silent_resolver = true;
       scene.call_in_background("lookup_domain", {{"input", "gone.test"}});
       return Started{asked_for(scene.fixtures.services, "/dns-query"), std::nullopt};
     }},
    {"DomainLookupBootstrap",
     [](Scene& scene) {
       scene.fixtures.silent_bootstrap = true;
       scene.call_in_background("lookup_domain", {{"input", "gone.test"}});
       return Started{asked_for(scene.fixtures.services, "/bootstrap.json"), std::nullopt};
     }},
    {"DomainLookupProbe",
     [](Scene& scene) {
       scene.call_in_background("lookup_domain", {{"input", "gone.test"}, {"options", {{"include_http", true}}}});
       return Started{connected(scene.fixtures.probes), std::nullopt};
     }},
    {"SignInCodeExchange",
     [](Scene& scene) -> Started {
       // The browser comes back with a code at once; the provider never answers its exchange.
       const Json started = scene.app.call("start_login", Json::object());
       EXPECT_EQ(started.value("ok", false), true) << started.dump();
       if (!started.value("ok", false)) return {};
       scene.call_in_background("complete_login", Json::object());
       return Started{asked_for(scene.fixtures.services, "/oauth2/token"), std::nullopt};
     }},
};

class EndingWhileWorking : public ::testing::TestWithParam<WorkInFlight> {
 protected:
  EndingWhileWorking() { write_auth_config(); }

  std::vector<std::string> environment() const {
    const std::string probes = "127.0.0.4:" + std::to_string(fixtures_.probes.port());
    return {"ZELQ_DOH_URL=" + fixtures_.services.url("/dns-query"),
            "ZELQ_RDAP_BOOTSTRAP_URL=" + fixtures_.services.url("/bootstrap.json"),
            "ZELQ_IDP_URL=" + fixtures_.services.url(""), "ZELQ_TEST_PROBE_TO=:80:" + probes + ",:443:" + probes,
            "ZELQ_TEST_AUTH_DIR=" + auth_dir_.path().string()};
  }

  // The common environment and the case's own seams.
  std::vector<std::string> environment_of_case() const {
    std::vector<std::string> entries = environment();
    entries.insert(entries.end(), GetParam().environment.begin(), GetParam().environment.end());
    return entries;
  }

  // A sign-in configuration whose callback listens on a loopback port that was free a moment ago.
  void write_auth_config() {
    const std::uint16_t callback_port = ScriptedHttpServer().port();
    std::ofstream(auth_dir_.path() / "auth.json")
        << R"({"cognito_region":"eu-test-1","cognito_user_pool_id":"eu-test_pool",)"
        << R"("cognito_client_id":"client-test","cognito_domain":"zelqor-test",)"
        << R"("api_base_url":"https://api.zelqor.test","redirect_uri":"http://127.0.0.1:)" << callback_port
        << R"(/callback"})";
  }

  Fixtures fixtures_;
  test_support::TempDir data_home_{"zelqor-ending"};
  test_support::TempDir auth_dir_{"zelqor-ending-auth"};
};

TEST_P(EndingWhileWorking, SigtermEndsTheApplicationAtOnceAndTheNextStartFindsEveryEarlierRow) {
  std::optional<InterruptedRow> row;
  std::string before;
  {
    RunningApp app(ZELQOR_APP_PROCESS, {"end-token"}, data_home_.path(), "end-token", environment_of_case());
    ASSERT_TRUE(app.serving()) << app.process().error_text();
    const Json done = app.call("start_audit", {{"url", fixtures_.site.url("/")}, {"mode", "SingleUrl"}});
    ASSERT_EQ(done.value("ok", false), true) << done.dump();
    const Json run = app.poll("get_run", {{"runId", done.at("value")}}, finished);
    ASSERT_EQ(run.value("status", Json()), "Done") << run.dump();

    Scene scene(fixtures_, app, run.at("target_id").get<std::int64_t>());
    const Started started = GetParam().start(scene);
    ASSERT_TRUE(started.waiting) << "the work never reached its silent server or its seam";
    row = started.row;
    auto workspace = open_workspace(data_home_.path());
    ASSERT_NE(workspace, nullptr);
    before = row ? dump_without_rows(*workspace, row->left_out()) : workspace_dump(*workspace);

    app.process().kill(SIGTERM);
    const auto status = app.process().wait_exit(kEndLimit);
    ASSERT_TRUE(status.has_value()) << "still running " << kEndLimit.count() << " s after SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
  }

  RunningApp again(ZELQOR_APP_PROCESS, {"end-token"}, data_home_.path(), "end-token", environment());
  ASSERT_TRUE(again.serving()) << again.process().error_text();
  auto workspace = open_workspace(data_home_.path());
  ASSERT_NE(workspace, nullptr);
  if (row) {
    EXPECT_EQ(test_support::query_cell(*workspace, row->recovered_sql), row->recovered);
    EXPECT_EQ(dump_without_rows(*workspace, row->left_out()), before);
  } else {
    EXPECT_EQ(workspace_dump(*workspace), before);
  }
  EXPECT_EQ(integrity_check(*workspace), "ok");
}

INSTANTIATE_TEST_SUITE_P(Work, EndingWhileWorking, ::testing::ValuesIn(kWorkInFlight),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zelqor::system_tests

// Audit targets that misbehave on the wire, audited through the page server as the page does: each
// run must end, failed with its cause or done, within the audit's time limit, and never stay
// "crawling". Each case has its own host, so the audits run side by side.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/test_app.hpp"
#include "support/scripted_http_server.hpp"
#include "support/test_workspace.hpp"

namespace zelqor::system_tests {
namespace {

using Json = nlohmann::json;
using test_support::BodyFraming;
using test_support::ScriptedHttpServer;
using test_support::ScriptedResponse;
using namespace std::chrono_literals;

// Short enough that the server that never answers is let go well before the default 30 seconds,
// long enough that a loaded machine still meets every other case's own cause first (a 64 MB gzip
// bomb or megabytes of headers take seconds in the sanitized build on a busy machine).
constexpr auto kRequestTimeout = 10s;
// The time-out plus room for a loaded machine; a run still unfinished after it is stuck.
constexpr auto kRunLimit = kRequestTimeout + 60s;

struct Case {
  std::string name;
  std::function<void(ScriptedHttpServer&)> script;  // serves the audited page at "/"
  // The run's stored status when main already words the cause; else any "failed:" with a cause.
  std::optional<std::string> status;
};

ScriptedResponse page_with_body(std::string body) { return ScriptedResponse::html(std::move(body)); }

std::vector<Case> cases() {
  const std::string html_piece = "<p>" + std::string(16 * 1024 - 7, 'x') + "</p>";
  return {
      {"connection reset mid-body",
       [](ScriptedHttpServer& server) {
         ScriptedResponse response = page_with_body("<html><body>" + std::string(200000, 'y') + "</body></html>");
         response.reset_after_body_bytes = 1000;
         server.on("/", response);
       },
       std::nullopt},
      {"megabytes of headers",
       [](ScriptedHttpServer& server) {
         ScriptedResponse response = page_with_body("<title>t</title>");
         for (int i = 0; i < 300; ++i) response.headers.emplace_back("X-Filler-" + std::to_string(i), std::string(8000, 'h'));
         server.on("/", response);
       },
       "failed:Crawl error: Network error: response headers exceed 256 KiB"},
      {"one megabyte header line",
       [](ScriptedHttpServer& server) {
         ScriptedResponse response = page_with_body("<title>t</title>");
         response.headers.emplace_back("X-Huge", std::string(1 << 20, 'h'));
         server.on("/", response);
       },
       "failed:Crawl error: Network error: a response header line exceeds 100 KiB"},
      {"gzip bomb",
       [](ScriptedHttpServer& server) {
         ScriptedResponse response = page_with_body("");
         response.headers.emplace_back("Content-Encoding", "gzip");
         response.body = test_support::gzip_repeated(' ', std::size_t{64} << 20);
         server.on("/", response);
       },
       "failed:Crawl error: Network error: Decompressed response exceeds the 5 MB audit limit."},
      {"endless chunked body",
       [html_piece](ScriptedHttpServer& server) {
         ScriptedResponse response = page_with_body(html_piece);
         response.framing = BodyFraming::Chunked;
         response.endless = true;
         server.on("/", response);
       },
       "failed:Crawl error: Network error: Decompressed response exceeds the 5 MB audit limit."},
      {"redirect loop",
       [](ScriptedHttpServer& server) {
         server.on("/", ScriptedResponse::redirect(302, "/again"));
         server.on("/again", ScriptedResponse::redirect(302, "/"));
       },
       "failed:Crawl error: Network error: too many redirects (more than 5)"},
      {"redirect to a file URL",
       [](ScriptedHttpServer& server) { server.on("/", ScriptedResponse::redirect(302, "file:///etc/passwd")); },
       "failed:Crawl error: Network error: redirect to a URL that is not http or https"},
      {"redirect to a megabyte-long URL",
       [](ScriptedHttpServer& server) {
         server.on("/", ScriptedResponse::redirect(302, "/" + std::string(1 << 20, 'l')));
       },
       "failed:Crawl error: Network error: a response header line exceeds 100 KiB"},
      {"accepts and never answers",
       [](ScriptedHttpServer& server) {
         ScriptedResponse response;
         response.never_answer = true;
         server.on("/", response);
       },
       "failed:Crawl error: The website did not respond within 30 seconds."},
      {"stalls in the middle of the body",
       [](ScriptedHttpServer& server) {
         ScriptedResponse response = page_with_body("<html><body>" + std::string(100000, 'z') + "</body></html>");
         response.stall_after_body_bytes = 5000;
         server.on("/", response);
       },
       std::nullopt},
  };
}

class MisbehavingTargets : public test_support::AppTest {
 protected:
  Json call(httplib::Client& client, const std::string& command, const Json& args) {
    const auto response = client.Post(("/ipc/" + command).c_str(), {{"X-Zelqor-Token", "targets-token"}}, args.dump(),
                                      "application/json");
    if (!response) return Json();
    return Json::parse(response->body, nullptr, false);
  }
};

TEST_F(MisbehavingTargets, EveryRunEndsWithItsCauseWithinTheTimeLimit) {
  context().audit_options().request_timeout = kRequestTimeout;
  ASSERT_NO_FATAL_FAILURE(serve_page("targets-token"));
  httplib::Client client("127.0.0.1", page_port_);
  client.set_read_timeout(20s);

  const std::vector<Case> table = cases();
  std::vector<std::unique_ptr<ScriptedHttpServer>> servers;
  std::vector<std::int64_t> run_ids;
  for (const Case& entry : table) {
    servers.push_back(std::make_unique<ScriptedHttpServer>());
    entry.script(*servers.back());
    const Json started =
        call(client, "start_audit", {{"url", servers.back()->url("/")}, {"mode", "SingleUrl"}, {"localApplicable", false}});
    ASSERT_EQ(started.value("ok", false), true) << entry.name << ": " << started.dump();
    run_ids.push_back(started.at("value").get<std::int64_t>());
  }

  const auto started_at = std::chrono::steady_clock::now();
  std::vector<Json> final_status(table.size());
  std::vector<std::optional<std::chrono::steady_clock::duration>> took(table.size());
  while (std::chrono::steady_clock::now() - started_at < kRunLimit) {
    bool all_ended = true;
    for (std::size_t i = 0; i < table.size(); ++i) {
      if (took[i]) continue;
      const Json run = call(client, "get_run", {{"runId", run_ids[i]}});
      const Json status = run.is_object() && run.value("ok", false) ? run.at("value").at("status") : Json();
      if (status == "Done" || (status.is_object() && status.contains("Failed"))) {
        final_status[i] = status;
        took[i] = std::chrono::steady_clock::now() - started_at;
      } else {
        all_ended = false;
      }
    }
    if (all_ended) break;
    std::this_thread::sleep_for(20ms);
  }

  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].name);
    ASSERT_TRUE(took[i].has_value()) << "the run did not end within the limit";
    const std::string stored = test_support::query_cell(
        context().db(), "SELECT status || '|' || (completed_at IS NOT NULL) FROM runs WHERE id = " + std::to_string(run_ids[i]));
    if (final_status[i] != "Done") {
      const std::string cause = final_status[i].at("Failed").at("cause").get<std::string>();
      EXPECT_FALSE(cause.empty());
      EXPECT_TRUE(stored.starts_with("failed:")) << stored;
    }
    if (table[i].status) {
      EXPECT_EQ(stored, *table[i].status + "|1");
    }
    EXPECT_TRUE(stored.ends_with("|1")) << "completed_at is set: " << stored;
  }
  // The server that never answers is let go at the run's own time-out, long before the default
  // 30-second one would have ended its fetch.
  EXPECT_LT(*took[8], 25s);
}

}  // namespace
}  // namespace zelqor::system_tests

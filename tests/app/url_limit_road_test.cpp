// URLs at the crawl's URL limit and one byte past it, wherever a URL enters an audit, driven
// through the page server as the page drives it; and a long URL whose canonical names itself,
// which the pages view must read as self-referencing.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/test_app.hpp"
#include "crawler/url_limit.hpp"
#include "runs/audit_target.hpp"
#include "settings/settings.hpp"
#include "support/bounded_wait.hpp"
#include "support/scripted_http_server.hpp"
#include "support/test_workspace.hpp"

namespace zelqor::app {
namespace {

using Json = nlohmann::json;
using test_support::ScriptedResponse;

constexpr std::size_t kLimit = crawler::kMaxCrawlUrlBytes;

class UrlLimitRoad : public test_support::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(serve_page("road-token"));
    settings::Settings fast;
    fast.crawl.rate_limit_rps = 20.0F;
    ASSERT_EQ(call_page("save_settings", {{"settings", Json::parse(settings::settings_json(fast))}}).at("ok"), true);
  }

  // Starts the audit and polls get_run, as the page does, until the run has ended; its last reply.
  Json audit_to_its_end(const std::string& url, const Json& mode, const Json& ended_as = "Done") {
    const Json started = call_page("start_audit", {{"url", url}, {"mode", mode}, {"localApplicable", false}});
    EXPECT_EQ(started.at("ok"), true) << started.dump();
    if (started.at("ok") != true) return Json();
    const std::int64_t run_id = started.at("value").get<std::int64_t>();
    Json run;
    // A stuck audit fails the test once the deadline has passed.
    const auto deadline = std::chrono::steady_clock::now() + test_support::kStuckAfter;
    while (std::chrono::steady_clock::now() < deadline) {
      run = call_page("get_run", {{"runId", run_id}}).at("value");
      if (run.at("status") == "Done" || run.at("status").contains("Failed")) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(run.at("status"), ended_as) << run.dump();
    return run;
  }

  Json pages_of(const Json& run) { return call_page("get_run_pages", {{"runId", run.at("id")}}).at("value").at("pages"); }

  // A path on the fixture site that makes its URL exactly `bytes` long: `prefix`, then padding.
  std::string path_of_length(std::size_t bytes, std::string_view prefix) const {
    const std::size_t origin = site_.url("").size();
    return std::string(prefix) + std::string(bytes - origin - prefix.size(), 'u');
  }

  bool requested(const std::string& target) const {
    for (const auto& request : site_.requests()) {
      if (request.target == target) return true;
    }
    return false;
  }

  std::string stored_column(std::string_view column, const std::string& url) {
    return test_support::query_cell(context().db(), "SELECT count(*) FROM pages WHERE " + std::string(column) +
                                                        " = '" + url + "'");
  }

  test_support::ScriptedHttpServer site_;
};

ScriptedResponse page(std::string_view title, std::string_view head = "", std::string_view body = "") {
  return ScriptedResponse::html("<html lang=\"en\"><head><title>" + std::string(title) + "</title>" +
                                std::string(head) + "</head><body>" + std::string(body) + "</body></html>");
}

std::string anchors(const std::vector<std::string>& hrefs) {
  std::string html;
  for (const std::string& href : hrefs) html += "<a href=\"" + href + "\">link</a>";
  return html;
}

TEST_F(UrlLimitRoad, UrlsAtTheLimitAreAuditedAndUrlsOneBytePastItAreLeftOut) {
  // Every way a URL enters an audit, once at the limit and once a byte past it. The relative
  // links resolve against a page URL 8 bytes short of the limit; redirects and sitemap entries
  // point at long pages; the typed address starts an audit of its own, as does an address whose
  // redirect points at a long page.
  const std::string base = path_of_length(kLimit - 8, "/base/") + "/";
  struct Row {
    std::string entry;
    std::string path;  // of the URL that enters
    bool audited;
  };
  const std::vector<Row> rows = {
      {"a link", path_of_length(kLimit, "/link/"), true},
      {"a link", path_of_length(kLimit + 1, "/link/"), false},
      {"a relative link against a long page URL", base + "1234567", true},
      {"a relative link against a long page URL", base + "12345678", false},
      {"a redirect's target", path_of_length(kLimit, "/landing/"), true},
      {"a redirect's target", path_of_length(kLimit + 1, "/landing/"), false},
      {"a sitemap location", path_of_length(kLimit, "/listed/"), true},
      {"a sitemap location", path_of_length(kLimit + 1, "/listed/"), false},
      {"the typed address", path_of_length(kLimit, "/typed/"), true},
      {"the typed address", path_of_length(kLimit + 1, "/typed/"), false},
      {"a single-page audit's redirect target", path_of_length(kLimit, "/single/"), true},
      {"a single-page audit's redirect target", path_of_length(kLimit + 1, "/single/"), false},
  };
  for (const Row& row : rows) site_.on(row.path, page(row.entry));
  site_.on("/", page("Home", "", anchors({rows[0].path, rows[1].path, base, "/to-limit", "/past-limit"})));
  site_.on(base, page("Long page", "", anchors({"1234567", "12345678"})));
  site_.on("/to-limit", ScriptedResponse::redirect(302, rows[4].path));
  site_.on("/past-limit", ScriptedResponse::redirect(302, rows[5].path));
  site_.on("/single-to-limit", ScriptedResponse::redirect(302, rows[10].path));
  site_.on("/single-past-limit", ScriptedResponse::redirect(302, rows[11].path));
  site_.on("/sitemap.xml", ScriptedResponse::with_type("application/xml", "<urlset><url><loc>" + site_.url(rows[6].path) +
                                                                              "</loc></url><url><loc>" +
                                                                              site_.url(rows[7].path) +
                                                                              "</loc></url></urlset>"));

  const Json crawl = audit_to_its_end(site_.url("/"), {{"SiteCrawl", {{"max_pages", 20}}}});
  audit_to_its_end(site_.url(rows[8].path), "SingleUrl");
  const Json refused = call_page("start_audit", {{"url", site_.url(rows[9].path)}, {"mode", "SingleUrl"}});
  EXPECT_EQ(refused.at("error"), (Json{{"message", runs::kUrlTooLongMessage}, {"type", "InvalidUrl"}}));
  audit_to_its_end(site_.url("/single-to-limit"), "SingleUrl");
  const std::string redirect_past_limit = "Network error: redirect to a URL longer than the 2048-byte URL limit";
  audit_to_its_end(site_.url("/single-past-limit"), "SingleUrl",
                   Json{{"Failed", {{"cause", "Crawl error: " + redirect_past_limit}}}});

  for (const Row& row : rows) {
    SCOPED_TRACE(row.entry + " of " + std::to_string(site_.url(row.path).size()) + " bytes");
    EXPECT_EQ(requested(row.path), row.audited);
    EXPECT_EQ(stored_column("url", site_.url(row.path)), row.audited ? "1" : "0");
  }
  // What was left out is said: on the pages that carried the links, and on the record of each
  // redirect, the crawl's and the single-page audit's.
  EXPECT_EQ(stored_column("fetch_error", redirect_past_limit), "2");
  const Json findings = call_page("get_findings", {{"runId", crawl.at("id")}}).at("value");
  std::vector<std::string> notes;
  for (const Json& finding : findings) {
    if (finding.at("code") == "SOURCE_EXTRACTION_LIMIT") notes.push_back(finding.at("evidence"));
  }
  EXPECT_EQ(notes, std::vector<std::string>(2, "Link extraction left out 1 link longer than the 2048-byte URL limit."));
}

TEST_F(UrlLimitRoad, ASelfReferencingCanonicalOnALongUrlReadsAsSelfInBothModes) {
  // A page at a URL of 1,528 characters whose canonical names that URL, and one whose canonical
  // lies a byte past the limit: not captured, and noted.
  const std::string long_path = path_of_length(1528, "/article/");
  const std::string past_path = path_of_length(kLimit + 1, "/canonical/");
  site_.on("/", page("Home", "", anchors({long_path, "/past"})));
  site_.on(long_path, page("Article", "<link rel=\"canonical\" href=\"" + site_.url(long_path) + "\">"));
  site_.on("/past", page("Past", "<link rel=\"canonical\" href=\"" + site_.url(past_path) + "\">"));

  const auto canonical_of = [&](const Json& pages, const std::string& path) {
    for (const Json& row : pages) {
      if (row.at("url") == site_.url(path)) return row.at("canonical_url");
    }
    ADD_FAILURE() << "no page at " << path;
    return Json();
  };
  const Json site_pages = pages_of(audit_to_its_end(site_.url("/"), {{"SiteCrawl", {{"max_pages", 5}}}}));
  EXPECT_EQ(canonical_of(site_pages, long_path), site_.url(long_path));
  EXPECT_EQ(canonical_of(site_pages, "/past"), Json());
  const Json single_page = pages_of(audit_to_its_end(site_.url(long_path), "SingleUrl"));
  EXPECT_EQ(canonical_of(single_page, long_path), site_.url(long_path));
  const Json past_run = audit_to_its_end(site_.url("/past"), "SingleUrl");
  EXPECT_EQ(canonical_of(pages_of(past_run), "/past"), Json());
  const Json findings = call_page("get_findings", {{"runId", past_run.at("id")}}).at("value");
  std::vector<std::string> notes;
  for (const Json& finding : findings) {
    if (finding.at("code") == "SOURCE_EXTRACTION_LIMIT") notes.push_back(finding.at("evidence"));
  }
  EXPECT_EQ(notes, std::vector<std::string>{
                       "Canonical extraction left out 1 canonical URL longer than the 2048-byte URL limit."});
}

}  // namespace
}  // namespace zelqor::app

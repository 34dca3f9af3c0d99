// The readers of a run's results through the page server, as the page calls them once a run is
// done: get_run_pages, get_findings, get_page_findings, get_run_comparison and get_run_evidence.

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <thread>

#include "app/test_app.hpp"
#include "audit/run_evidence.hpp"
#include "audit/site_analysis.hpp"
#include "audit/site_audit_storage.hpp"
#include "audit/site_fixtures.hpp"  // tests/audit
#include "support/scripted_http_server.hpp"
#include "support/test_workspace.hpp"

namespace zelqor::app {
namespace {

using Json = nlohmann::json;

// The fixture serves the page under one token and keeps a single client for every call. It offers
// site_ as a scripted site to audit, and each command goes to /ipc/<command> as the page sends it.
class ResultCommands : public test_support::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(serve_page("readers-token"));
    client_ = std::make_unique<httplib::Client>("127.0.0.1", page_port_);
    // The 30 second read timeout bounds each call, including those whose replies hold a thousand
    // pages.
    client_->set_read_timeout(std::chrono::seconds(30));
  }

  // The response body of one call, as the page receives it.
  std::string body_of(const std::string& command, const Json& args) {
    const auto response = client_->Post(("/ipc/" + command).c_str(), {{"X-Zelqor-Token", "readers-token"}},
                                        args.dump(), "application/json");
    EXPECT_TRUE(response) << command;
    return response ? response->body : std::string();
  }

  // The whole envelope of one call.
  Json call(const std::string& command, const Json& args) {
    const std::string body = body_of(command, args);
    // An empty body, left by a failed request, becomes a null Json rather than a parse error.
    return body.empty() ? Json() : Json::parse(body);
  }

  // The value of a call that must succeed.
  Json value_of(const std::string& command, const Json& args) {
    const Json reply = call(command, args);
    EXPECT_EQ(reply.value("ok", false), true) << command << ": " << reply.dump();
    // A failed call records the failure through EXPECT and yields a null value, so the caller
    // carries on with null.
    return reply.value("value", Json());
  }

  // Starts a single-page audit and polls get_run until it has ended, as the page does.
  std::int64_t audit(const std::string& url) {
    const std::int64_t run = value_of("start_audit", {{"url", url}, {"mode", "SingleUrl"}}).get<std::int64_t>();
    // There are at most 2000 polls, 5 ms apart, so about 10 seconds plus call time. The run id is
    // returned even if the run never ended, and the later expectations then fail.
    for (int poll = 0; poll < 2000; ++poll) {
      const Json status = value_of("get_run", {{"runId", run}}).at("status");
      // Done is a plain string, while a failure is an object holding a Failed key, which contains
      // matches. On a string, contains is false.
      if (status == "Done" || status.contains("Failed")) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return run;
  }

  test_support::ScriptedHttpServer site_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(ResultCommands, ADoneRunIsReadBackByEveryReader) {
  site_.on("/", test_support::ScriptedResponse::html(
                   "<html lang=\"en\"><head><title>Fixture site</title></head><body><h1>Hello</h1></body></html>"));
  // The same URL is audited twice so that the second run has the first as its baseline.
  const std::int64_t first = audit(site_.url("/"));
  const std::int64_t second = audit(site_.url("/"));

  const Json pages = value_of("get_run_pages", {{"runId", second}});
  ASSERT_EQ(pages.at("pages").size(), 1u) << pages.dump();
  const Json& page = pages.at("pages")[0];
  EXPECT_EQ(page.at("url"), site_.url("/"));
  EXPECT_TRUE(page.at("scores").is_object());
  EXPECT_EQ(pages.at("summary").at("scored_pages"), 1);
  // With a single scored page, that page is also the strongest.
  EXPECT_EQ(pages.at("summary").at("strongest_page_id"), page.at("id"));

  const Json findings = value_of("get_findings", {{"runId", second}});
  ASSERT_TRUE(findings.is_array());
  // All of the run's findings sit on its one page, so their number equals that page's
  // finding_count, and the per-page reader returns the same list.
  EXPECT_EQ(findings.size(), page.at("finding_count").get<std::size_t>());
  EXPECT_EQ(value_of("get_page_findings", {{"runId", second}, {"pageId", page.at("id")}}), findings);

  const Json comparison = value_of("get_run_comparison", {{"runId", second}});
  EXPECT_EQ(comparison.at("baseline_run_id"), first);
  EXPECT_EQ(comparison.at("pages_delta"), 0);
  // The first run has no earlier run, so its comparison is a successful null rather than an error.
  EXPECT_EQ(value_of("get_run_comparison", {{"runId", first}}), Json(nullptr));

  const Json evidence = value_of("get_run_evidence", {{"runId", second}});
  EXPECT_EQ(evidence.at("run_id"), second);
  EXPECT_EQ(evidence.at("pages_crawled"), 1);
}

TEST_F(ResultCommands, MissingRunsAndArgumentsAnswerAsThePageExpects) {
  for (const char* command : {"get_run_pages", "get_findings", "get_run_evidence"}) {
    // Json objects dump with sorted keys, hence error before ok. AuditNotFound carries no message.
    EXPECT_EQ(call(command, {{"runId", 404}}).dump(), R"({"error":{"type":"AuditNotFound"},"ok":false})") << command;
  }
  EXPECT_EQ(call("get_page_findings", {{"runId", 404}, {"pageId", 1}}).dump(),
            R"({"error":{"type":"AuditNotFound"},"ok":false})");
  // A missing run has no comparison, so it answers with success and null instead of AuditNotFound.
  EXPECT_EQ(call("get_run_comparison", {{"runId", 404}}).dump(), R"({"ok":true,"value":null})");

  // An argument the command cannot take is refused by the bridge with a text, not an AppError.
  for (const char* command : {"get_run_pages", "get_findings", "get_run_comparison", "get_run_evidence"}) {
    const Json reply = call(command, Json::object());
    EXPECT_EQ(reply.at("ok"), false) << command;
    EXPECT_TRUE(reply.at("error").is_string()) << command << ": " << reply.dump();
  }
  // Without pageId the per-page reader is refused with a text as well.
  EXPECT_TRUE(call("get_page_findings", {{"runId", 1}}).at("error").is_string());
}

// A site crawl at the page budget: 1000 pages, each with scores and findings, read in one reply.
TEST_F(ResultCommands, AThousandPageSiteRunIsReadInOneReply) {
  // Rows go straight into the tables, so the readers see a finished run that no audit produced.
  db::DbState& db = context().db();
  ASSERT_TRUE(test_support::run_sql(db, "INSERT INTO targets (id, root_url) VALUES (1, 'https://big.example/')"));
  ASSERT_TRUE(test_support::run_sql(
      db, "INSERT INTO runs (id, target_id, mode, status, local_applicable, score_seo, score_generative, score_aeo, "
          "score_overall) VALUES (1, 1, '{\"SiteCrawl\":{\"max_pages\":1000}}', 'done', 0, 70, 60, 50, 65)"));
  // Page i: URL /p<i>, overall score i % 101, the 10th page of every hundred unfetched.
  ASSERT_TRUE(test_support::run_sql(
      db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
          "INSERT INTO pages (id, run_id, url, status_code, fetch_error, depth, in_sitemap, internal_authority) "
          "SELECT i, 1, 'https://big.example/p' || i, CASE WHEN i % 100 = 10 THEN NULL ELSE 200 END, "
          "CASE WHEN i % 100 = 10 THEN 'Disallowed by robots.txt.' END, i % 7, i % 2, (i % 100) + 0.5 FROM n"));
  // Only the 990 fetched pages get a score row. Overall is id % 101, so page 101 scores 0 and page
  // 100 scores 100.
  ASSERT_TRUE(test_support::run_sql(
      db, "INSERT INTO page_scores (page_id, score_seo, score_local, score_generative, score_aeo, score_overall, "
          "seo_technical, seo_on_page, seo_content, generative_extractability, generative_entity_clarity, "
          "generative_source_quality) SELECT id, 50, NULL, 50, 50, id % 101, 50, 50, 50, 50, 50, 50 FROM pages "
          "WHERE fetch_error IS NULL"));
  // Every page, fetched or not, gets 20 findings for j = 0..19: one Critical at j = 0, four
  // Warning at j = 1..4 and fifteen Info. That makes 1000 × 20 = 20000 rows.
  ASSERT_TRUE(test_support::run_sql(
      db, "WITH RECURSIVE k(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM k WHERE j < 19) "
          "INSERT INTO findings (run_id, page_id, category, severity, code, title, detail, recommendation) "
          "SELECT 1, p.id, 'Seo', CASE WHEN k.j = 0 THEN 'Critical' WHEN k.j < 5 THEN 'Warning' ELSE 'Info' END, "
          "'CODE_' || k.j, 'Title', 'Detail', 'Fix' FROM pages p, k"));
  // The evidence summary is stored as a JSON text bound to ?1, and get_run_evidence returns it
  // parsed.
  ASSERT_TRUE(test_support::run_sql(db, "INSERT INTO run_evidence (run_id, summary) VALUES (1, ?1)",
                                    std::string(R"({"run_id":1,"pages_crawled":1000,"pages_failed":10,)"
                                                R"("indexable_pages":990,"max_depth":6,"average_response_ms":80,)"
                                                R"("sitemap_found":true,"sitemap_robots_declared":false,)"
                                                R"("sitemap_urls":500,"sitemap_limited":false,)"
                                                R"("sitemap_coverage_percent":50,"canonical_coverage_percent":0,)"
                                                R"("canonical_clusters":0,"canonical_conflicts":0,)"
                                                R"("duplicate_title_groups":0,"duplicate_content_groups":0,)"
                                                R"("orphan_pages":0,"client_render_risk_pages":0,)"
                                                R"("crawl_budget_reached":true,"top_authority_pages":[]})")));

  const Json reply = value_of("get_run_pages", {{"runId", 1}});
  const Json& pages = reply.at("pages");
  ASSERT_EQ(pages.size(), 1000u);
  // URL byte order: /p1, /p10, /p100, /p1000, /p101, ...
  EXPECT_EQ(pages[0].at("id"), 1);
  EXPECT_EQ(pages[1].at("id"), 10);
  EXPECT_EQ(pages[2].at("id"), 100);
  EXPECT_EQ(pages[3].at("id"), 1000);
  // /p999 comes last because '9' is the highest digit and no page URL extends it.
  EXPECT_EQ(pages[999].at("id"), 999);
  for (const Json& page : pages) {
    // The counts hold for the ten unfetched pages too, since findings were inserted for every
    // page.
    ASSERT_EQ(page.at("finding_count"), 20);
    ASSERT_EQ(page.at("critical_findings"), 1);
    ASSERT_EQ(page.at("warning_findings"), 4);
  }
  const Json& summary = reply.at("summary");
  EXPECT_EQ(summary.at("total_pages"), 1000);
  // 990 pages have scores, and the 10 without them are pages 10, 110, …, 910, which have a fetch
  // error and no status.
  EXPECT_EQ(summary.at("scored_pages"), 990);
  EXPECT_EQ(summary.at("unavailable_pages"), 10);
  EXPECT_EQ(summary.at("pages_needing_attention"), 1000);  // each page has a Critical finding
  EXPECT_EQ(summary.at("requires_rerun"), false);
  // Scores 0..100 repeat; the lowest 0 belongs to page 101 (first of 101, 202, ... in URL order),
  // the highest 100 to the last of 100, 201, ..., 908 in URL order, which is 908.
  EXPECT_EQ(summary.at("weakest_page_id"), 101);
  EXPECT_EQ(summary.at("strongest_page_id"), 908);

  const Json findings = value_of("get_findings", {{"runId", 1}});
  ASSERT_EQ(findings.size(), 20000u);
  // Critical findings come first: the 1000 Critical rows fill indexes 0..999, the 4000 Warning
  // rows fill 1000..4999, and Info runs from 5000 to the last index, 19999.
  EXPECT_EQ(findings[0].at("severity"), "Critical");
  EXPECT_EQ(findings[999].at("severity"), "Critical");
  EXPECT_EQ(findings[1000].at("severity"), "Warning");
  EXPECT_EQ(findings[19999].at("severity"), "Info");

  EXPECT_EQ(value_of("get_run_evidence", {{"runId", 1}}).at("pages_crawled"), 1000);
  // No earlier run exists on the target, so there is no comparison.
  EXPECT_EQ(value_of("get_run_comparison", {{"runId", 1}}), Json(nullptr));
}

// A site crawl at the page budget as the site audit stores it: 1000 analysed pages in a tree of
// links, judged, scored and written by the site analysis and storage, then read in one reply each.
TEST_F(ResultCommands, AThousandPageSiteCrawlStoredByTheSiteAuditIsReadBack) {
  namespace fixtures = audit::testing;
  constexpr int kPages = 1000;
  audit::SiteCrawlResult crawl;
  for (int i = 0; i < kPages; ++i) {
    // Page i links to its two children in the tree and back to the root.
    const std::string path = i == 0 ? "/" : "/page-" + std::to_string(i);
    const std::string left = "/page-" + std::to_string(2 * i + 1);
    const std::string right = "/page-" + std::to_string(2 * i + 2);
    // The last argument is floor(log2(i+1)), the page's level in the tree: 0 for the root, 1 for
    // pages 1 and 2, 2 for pages 3..6. Each page has 60 + i % 90 distinct words, between 60 and
    // 149.
    crawler::CrawledPage record = fixtures::analysed_page(
        path, "Page " + std::to_string(i) + " of the fixture site", {left, right, "/"},
        fixtures::distinct_words(60 + i % 90, "w" + std::to_string(i)), static_cast<std::uint32_t>(std::log2(i + 1)));
    crawl.pages.emplace_back(std::move(record));
  }
  db::DbState& db = context().db();
  ASSERT_TRUE(test_support::run_sql(db, "INSERT INTO targets (id, root_url) VALUES (1, ?1)",
                                    std::string(fixtures::kSiteRoot)));
  ASSERT_TRUE(test_support::run_sql(db, "INSERT INTO runs (id, target_id, mode, local_applicable) VALUES "
                                        "(1, 1, '{\"SiteCrawl\":{\"max_pages\":1000}}', 0)"));
  // The same default weights are passed to both the analysis and the storage.
  const settings::ScoringWeights weights;
  const audit::SiteAnalysis analysis =
      audit::analyze_site(1, fixtures::url_of(fixtures::kSiteRoot), crawl, weights, false);
  const auto evidence_text = audit::evidence_json(analysis.evidence);
  ASSERT_TRUE(evidence_text.ok());
  ASSERT_TRUE(audit::store_site_audit(db, 1, crawl, analysis, weights, false, *evidence_text).ok());

  const Json reply = value_of("get_run_pages", {{"runId", 1}});
  const Json& pages = reply.at("pages");
  ASSERT_EQ(pages.size(), static_cast<std::size_t>(kPages));
  std::map<std::string, std::int64_t> finding_counts;  // by page URL
  // lowest starts above 100 and highest below 0, so the first page's score replaces both.
  std::int64_t lowest = 101, highest = -1, attention = 0;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const Json& page = pages[i];
    if (i > 0) {
      // URLs must strictly increase: the reader orders pages by URL and no URL appears twice.
      ASSERT_LT(pages[i - 1].at("url").get<std::string>(), page.at("url").get<std::string>());
    }
    ASSERT_TRUE(page.at("scores").is_object()) << page.dump();
    const std::int64_t overall = page.at("scores").at("overall").get<std::int64_t>();
    lowest = std::min(lowest, overall);
    highest = std::max(highest, overall);
    // This recount treats a page as needing attention when it has a Critical finding or an overall
    // score under 60, and the summary must agree.
    attention += page.at("critical_findings").get<int>() > 0 || overall < 60;
    finding_counts[page.at("url").get<std::string>()] = page.at("finding_count").get<std::int64_t>();
  }
  // The helper finds a page's overall score by id, or -1 when no page has that id. Weakest and
  // strongest are checked by score, because several pages may share the lowest or highest score.
  const auto overall_of = [&](const Json& id) {
    const auto it = std::find_if(pages.begin(), pages.end(), [&](const Json& page) { return page.at("id") == id; });
    return it == pages.end() ? -1 : it->at("scores").at("overall").get<std::int64_t>();
  };
  const Json& summary = reply.at("summary");
  EXPECT_EQ(summary.at("total_pages"), kPages);
  EXPECT_EQ(summary.at("scored_pages"), kPages);
  EXPECT_EQ(summary.at("unavailable_pages"), 0);
  EXPECT_EQ(summary.at("pages_needing_attention"), attention);
  EXPECT_EQ(overall_of(summary.at("weakest_page_id")), lowest);
  EXPECT_EQ(overall_of(summary.at("strongest_page_id")), highest);
  EXPECT_EQ(summary.at("requires_rerun"), false);

  // Every stored finding comes back once, on the page that counts it. The reply, written as text
  // in one pass, is byte for byte the compact dump of its value.
  const std::string findings_body = body_of("get_findings", {{"runId", 1}});
  // ordered_json keeps the reply's own key order, which plain Json would sort, so the dump can
  // only match a body written compactly in that order.
  EXPECT_EQ(nlohmann::ordered_json::parse(findings_body).dump(), findings_body);
  const Json findings = Json::parse(findings_body).at("value");
  std::map<std::string, std::int64_t> found;
  for (const Json& finding : findings) ++found[finding.at("page_url").get<std::string>()];
  // operator[] gives 0 for a URL with no finding in the reply, so pages counted with findings but
  // missing from the reply still fail.
  for (const auto& [url, count] : finding_counts) EXPECT_EQ(found[url], count) << url;
  std::int64_t counted = 0;
  for (const auto& [url, count] : finding_counts) counted += count;
  // Equal totals rule out findings in the reply that belong to no page counted above.
  EXPECT_EQ(static_cast<std::int64_t>(findings.size()), counted);
  const Json root_findings = value_of("get_page_findings", {{"runId", 1}, {"pageId", pages[0].at("id")}});
  // pages[0] is the first page in URL order, and its per-page list must match its finding_count.
  EXPECT_EQ(static_cast<std::int64_t>(root_findings.size()), finding_counts[pages[0].at("url").get<std::string>()]);

  const Json evidence = value_of("get_run_evidence", {{"runId", 1}});
  EXPECT_EQ(evidence.at("pages_crawled"), kPages);
  EXPECT_EQ(evidence.at("run_id"), 1);
  EXPECT_EQ(value_of("get_run_comparison", {{"runId", 1}}), Json(nullptr));
}

}  // namespace
}  // namespace zelqor::app

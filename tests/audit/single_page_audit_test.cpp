/*
 * Tests run_audit on single-URL runs from start to end. A scripted HTTP server serves each page,
 * and the audit fetches, parses, scores and stores it in a test workspace. The tests then read
 * back the page, link, score, finding and evidence rows and the run status. Expected values are
 * recomputed with the same extraction, scoring and finding functions, so what is checked is
 * storage and wiring rather than the rules themselves. A cancel is the run row set to cancelled in
 * the database, while a stop is the process-wide StopSignal; both are exercised during the fetch
 * and during a slow parse. Further tests cover failure rows, rollback, stored settings and the
 * helpers is_html_media_type and link_counts.
 */
#include "audit/single_page_audit.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "audit/audit_storage.hpp"
#include "audit/audit_task.hpp"
#include "audit/page_findings.hpp"
#include "audit/page_scoring.hpp"
#include "audit/run_evidence.hpp"
#include "audit/score_combination.hpp"
#include "crawler/page_extraction.hpp"
#include "settings/settings.hpp"
#include "support/scripted_http_server.hpp"
#include "support/test_workspace.hpp"
#include "support/bounded_wait.hpp"

namespace zelqor::audit {
namespace {

using test_support::query_cell;
using test_support::query_cells;
using test_support::run_sql;
using test_support::ScriptedHttpServer;
using test_support::ScriptedResponse;
using Rows = std::vector<std::vector<std::string>>;

// Links: /about twice and /team, one external site; a canonical on another host; JSON-LD naming the
// /about page again (stored once, as internal) and a profile (stored as entity).
constexpr std::string_view kPage = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8">
<title>Fixture bakery in the old town</title>
<meta name="description" content="Fresh bread every morning.">
<link rel="canonical" href="https://elsewhere.example/bakery">
<script type="application/ld+json">{"@type":"Bakery","url":"/about","sameAs":["https://profiles.example/bakery"]}</script>
</head><body><h1>Bakery</h1><p>Bread and cakes baked daily in the old town.</p>
<a href="/about">About</a><a href="/about">About us</a><a href="/team">Team</a>
<a href="https://news.example/story">Press</a></body></html>)";

// Used only with literal URLs and server URLs, which always parse.
url::Url url_of(std::string_view text) { return url::Url::parse(text).value(); }

class SinglePageAuditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a fresh workspace; every run row below refers to target 1.
    db_ = test_support::make_test_workspace();
    ASSERT_TRUE(run_sql(*db_, "INSERT INTO targets (id, root_url) VALUES (1, 'http://127.0.0.1/')"));
  }

  // Inserts run `run_id` as start_audit would and runs its audit to the end.
  void audit(std::string_view target, std::int64_t run_id = 1, bool local_applicable = false,
             AuditMode mode = {}) {
    // The mode is stored as the JSON text that audit_mode_json_text produces, so run_audit reads
    // back the same row it would find in use.
    ASSERT_TRUE(run_sql(*db_, "INSERT INTO runs (id, target_id, mode, local_applicable) VALUES (?1, 1, ?2, ?3)",
                        run_id, audit_mode_json_text(mode), local_applicable));
    // Runs synchronously on the test thread; the request URL is the server's address for the given
    // path.
    run_audit(*db_, options_, AuditRequest{url_of(server_.url(target)), mode, run_id, local_applicable}, stop_);
  }

  std::string status(std::int64_t run_id = 1) {
    return query_cell(*db_, "SELECT status FROM runs WHERE id = " + std::to_string(run_id));
  }

  // Cancelling is only a change to the run row, with a completion time. The audit has to notice it
  // there, because stop_ is left untouched.
  void cancel_run() {
    ASSERT_TRUE(run_sql(*db_, "UPDATE runs SET status = 'cancelled', completed_at = datetime('now') WHERE id = 1"));
  }

  // Starts the audit of run 1 on a thread of its own, for tests that act while it runs.
  std::future<void> audit_in_background(std::string_view target) {
    // EXPECT rather than ASSERT, because this function returns a value.
    EXPECT_TRUE(run_sql(*db_, "INSERT INTO runs (id, target_id, mode) VALUES (1, 1, '\"SingleUrl\"')"));
    // std::launch::async forces a thread of its own. The URL is computed before the thread starts
    // and is captured by value.
    return std::async(std::launch::async, [this, url = url_of(server_.url(target))] {
      run_audit(*db_, options_, AuditRequest{url, AuditMode{}, 1, false}, stop_);
    });
  }

  // Whether the task ends within `limit`. When it does not, the process stop is requested, so that
  // the failing test does not wait for all the work the task still had in mind.
  bool ends_within(std::future<void>& task, std::chrono::milliseconds limit) {
    const bool ended = task.wait_for(limit) == std::future_status::ready;
    // Without the stop, the failing test would wait on the future's destructor until the audit
    // finished on its own.
    if (!ended) stop_.request_stop();
    return ended;
  }

  // A page the parser needs many seconds for when the audit lets it nest without a limit: its
  // time grows with the square of the depth.
  void serve_slow_page() {
    // Lifting the nesting and processor-time limits is what makes the parse slow enough to be
    // caught while it runs.
    options_.parse_budget.nesting_levels = std::numeric_limits<std::size_t>::max();
    options_.parse_budget.processor_time = std::chrono::hours(1);
    std::string html = "<body>";
    // 200,000 unclosed divs; with time growing as the square of the depth, the parse takes long
    // enough to act on.
    for (int i = 0; i < 200'000; ++i) html += "<div>";
    server_.on("/deep", ScriptedResponse::html(std::move(html)));
  }

  std::unique_ptr<db::DbState> db_;
  ScriptedHttpServer server_;
  AuditOptions options_;
  // Shared by the test thread and the background audit thread.
  StopSignal stop_;
};

TEST_F(SinglePageAuditTest, AnHtmlPageEndsDoneWithItsRowsScoresFindingsAndEvidence) {
  // A mixed-case media type with parameters must still count as HTML.
  server_.on("/bakery", ScriptedResponse::with_type("Text/HTML; charset=utf-8", std::string(kPage)));
  audit("/bakery", 1, /*local_applicable=*/true);
  ASSERT_EQ(status(), "done");

  const std::string page_url = server_.url("/bakery");
  const Rows pages = query_cells(*db_,
                                 "SELECT url, requested_url, canonical_url, content_type, x_robots_tag, status_code, "
                                 "fetch_error, depth, in_sitemap, indexable, internal_authority, internal_links, "
                                 "external_links, unique_internal_links, unique_external_links FROM pages");
  ASSERT_EQ(pages.size(), 1u);
  // There is no redirect, so url equals requested_url. The canonical comes from the link tag, and
  // the sole page gets authority 100. It has 3 internal anchors (/about twice and /team), 1
  // external, and 2 and 1 unique ones.
  EXPECT_EQ(pages[0], (std::vector<std::string>{page_url, page_url, "https://elsewhere.example/bakery",
                                                "Text/HTML; charset=utf-8", "NULL", "200", "NULL", "0", "0", "1",
                                                "100.000000", "3", "1", "2", "1"}));

  // Ordered by type and target, so the check does not depend on insertion order.
  EXPECT_EQ(query_cells(*db_, "SELECT link_type, to_url FROM page_links ORDER BY link_type, to_url"),
            (Rows{{"entity", "https://profiles.example/bakery"},
                  {"external", "https://news.example/story"},
                  {"internal", server_.url("/about")},
                  {"internal", server_.url("/team")}}));

  // The stored scores and findings are those of the page as fetched (its timing included).
  const std::uint64_t response_ms = std::stoull(query_cell(*db_, "SELECT response_ms FROM pages"));
  const std::uint64_t html_bytes = std::stoull(query_cell(*db_, "SELECT html_bytes FROM pages"));
  EXPECT_EQ(html_bytes, kPage.size());
  const url::Url final_url = url_of(page_url);
  const crawler::ParsedPage parsed = crawler::extract_page(kPage, final_url);
  const std::string content_type = "Text/HTML; charset=utf-8";
  // The scripted server speaks plain HTTP and did not redirect, hence is_https and redirected are
  // both false.
  const ScoreBreakdown breakdown = score_page(PageContext{content_type, std::nullopt, response_ms, html_bytes, parsed,
                                                          200, /*is_https=*/false, /*redirected=*/false});
  const PageScores scores = combine_scores(breakdown, settings::ScoringWeights{}, true);
  ASSERT_TRUE(scores.local.has_value());
  // The uint8 values pass through int so that they print as numbers and not as characters.
  const auto text = [](auto value) { return std::to_string(static_cast<int>(value)); };
  const auto optional_text = [&](std::optional<std::uint8_t> value) { return value ? text(*value) : "NULL"; };
  EXPECT_EQ(query_cells(*db_, "SELECT score_seo, score_local, score_generative, score_aeo, score_overall, "
                              "seo_technical, local_nap, aeo_schema FROM page_scores"),
            (Rows{{text(scores.seo), optional_text(scores.local), optional_text(scores.generative), text(scores.aeo),
                   text(scores.overall), text(breakdown.seo_technical), optional_text(breakdown.local_nap),
                   optional_text(breakdown.aeo_schema)}}));
  // The run row carries the page's scores, with the local score in the score_geo column.
  EXPECT_EQ(query_cells(*db_, "SELECT score_seo, score_geo, score_generative, score_aeo, score_overall FROM runs"),
            (Rows{{text(scores.seo), optional_text(scores.local), optional_text(scores.generative), text(scores.aeo),
                   text(scores.overall)}}));
  EXPECT_NE(query_cell(*db_, "SELECT completed_at FROM runs"), "NULL");

  Rows expected_findings;
  // The same inputs the audit had: the final URL as both requested and final URL, no Link or
  // X-Robots-Tag header, and local checks on.
  for (const Finding& finding : page_findings(PageFindingInput{parsed, 200, final_url, final_url, html_bytes,
                                                               response_ms, content_type, std::nullopt, std::nullopt,
                                                               true})) {
    expected_findings.push_back({std::string(category_name(finding.category)),
                                 std::string(severity_name(finding.severity)), finding.code,
                                 finding.evidence.value_or("NULL")});
  }
  ASSERT_FALSE(expected_findings.empty());
  // Ordering by id follows the order of insertion.
  EXPECT_EQ(query_cells(*db_, "SELECT category, severity, code, evidence FROM findings ORDER BY id"),
            expected_findings);

  RunEvidence evidence;
  evidence.run_id = 1;
  evidence.pages_crawled = 1;
  evidence.indexable_pages = 1;
  evidence.average_response_ms = response_ms;
  // The one page declares a canonical, so coverage is 100. Because that canonical names another
  // host, the page is also counted as one conflict.
  evidence.canonical_coverage_percent = 100;
  evidence.canonical_conflicts = 1;
  evidence.top_authority_pages = {AuthorityPage{page_url, 100, 0, 0}};
  EXPECT_EQ(query_cell(*db_, "SELECT summary FROM run_evidence WHERE run_id = 1"), evidence_json(evidence).value());
  // The page was fetched with the default settings' user agent.
  EXPECT_EQ(server_.requests().at(0).header("User-Agent"), "zelqor/0.1");
}

TEST_F(SinglePageAuditTest, WithoutLocalChecksTheLocalScoresAreNull) {
  server_.on("/", ScriptedResponse::html(std::string(kPage)));
  audit("/", 1, /*local_applicable=*/false);
  ASSERT_EQ(status(), "done");
  // With local checks off, the local sub-scores and the local category are stored as NULL rather
  // than as 50.
  EXPECT_EQ(query_cells(*db_, "SELECT local_nap, local_schema, local_relevance, score_local FROM page_scores"),
            (Rows{{"NULL", "NULL", "NULL", "NULL"}}));
  EXPECT_EQ(query_cell(*db_, "SELECT score_geo FROM runs"), "NULL");
}

TEST_F(SinglePageAuditTest, ARedirectedPageIsStoredUnderItsFinalUrl) {
  server_.on("/old", ScriptedResponse::redirect(301, "/new"));
  server_.on("/new", ScriptedResponse::html("<title>t</title>"));
  audit("/old");
  ASSERT_EQ(status(), "done");
  EXPECT_EQ(query_cells(*db_, "SELECT url, requested_url, canonical_url FROM pages"),
            (Rows{{server_.url("/new"), server_.url("/old"), "NULL"}}));
  const auto evidence = nlohmann::json::parse(query_cell(*db_, "SELECT summary FROM run_evidence"));
  // With no canonical on the page, coverage is 0 and there are no conflicts.
  EXPECT_EQ(evidence.at("canonical_coverage_percent"), 0);
  EXPECT_EQ(evidence.at("canonical_conflicts"), 0);
  EXPECT_EQ(evidence.at("top_authority_pages").at(0).at("url"), server_.url("/new"));
}

TEST_F(SinglePageAuditTest, PagesThatCannotBeAuditedLeaveOneRowAndAFailure) {
  struct Case {
    const char* name;
    ScriptedResponse response;
    std::string status;
    std::vector<std::string> row;  // status_code, content_type, fetch_error
  };
  // The 503 PDF case shows that the HTTP status is reported before the content type is looked at.
  const std::vector<Case> cases = {
      {"html 404", [] { auto r = ScriptedResponse::html("<h1>gone</h1>"); r.status = 404; return r; }(),
       "failed:Crawl error: HTTP request failed with status 404.",
       {"404", "text/html; charset=utf-8", "HTTP request failed with status 404."}},
      {"pdf", ScriptedResponse::with_type("application/pdf", "%PDF-1.4"),
       "failed:Crawl error: The URL returned application/pdf, not an HTML document.",
       {"200", "application/pdf", "The URL returned application/pdf, not an HTML document."}},
      {"pdf 503", [] { auto r = ScriptedResponse::with_type("application/pdf", "%PDF"); r.status = 503; return r; }(),
       "failed:Crawl error: HTTP request failed with status 503.",
       {"503", "application/pdf", "HTTP request failed with status 503."}},
      {"json", ScriptedResponse::with_type("application/json", "{}"),
       "failed:Crawl error: The URL returned application/json, not an HTML document.",
       {"200", "application/json", "The URL returned application/json, not an HTML document."}},
  };
  std::int64_t run_id = 0;
  // Each case uses its own run id and path, so every query can filter on run_id within the shared
  // database.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++run_id;
    const std::string target = "/case" + std::to_string(run_id);
    server_.on(target, c.response);
    audit(target, run_id);
    EXPECT_EQ(status(run_id), c.status);
    const std::string where = " WHERE run_id = " + std::to_string(run_id);
    // Even a page that cannot be audited leaves one row, with its status code, content type and
    // fetch error.
    EXPECT_EQ(query_cells(*db_, "SELECT status_code, content_type, fetch_error FROM pages" + where), Rows{c.row});
    EXPECT_EQ(query_cells(*db_, "SELECT url, requested_url, indexable, depth FROM pages" + where),
              (Rows{{server_.url(target), server_.url(target), "0", "0"}}));
    // No findings or evidence are written for such a run.
    EXPECT_EQ(query_cell(*db_, "SELECT count(*) FROM findings" + where), "0");
    EXPECT_EQ(query_cell(*db_, "SELECT count(*) FROM run_evidence" + where), "0");
  }
}

TEST_F(SinglePageAuditTest, AFetchTimeOutIsReportedInTheUsersWords) {
  // The configured time-out is 200 ms, yet the stored message names 30 seconds, so the user-facing
  // wording is fixed text.
  options_.request_timeout = std::chrono::milliseconds(200);
  ScriptedResponse silent;
  silent.never_answer = true;
  server_.on("/slow", silent);
  audit("/slow");
  EXPECT_EQ(status(), "failed:Crawl error: The website did not respond within 30 seconds.");
  // Nothing was received, so the status code, content type and response time stay NULL.
  EXPECT_EQ(query_cells(*db_, "SELECT url, requested_url, status_code, fetch_error, content_type, response_ms FROM pages"),
            (Rows{{server_.url("/slow"), server_.url("/slow"), "NULL",
                   "The website did not respond within 30 seconds.", "NULL", "NULL"}}));
}

TEST_F(SinglePageAuditTest, ACancelDuringTheFetchEndsTheAuditWithoutFurtherWrites) {
  // The handler runs while the request is being served, so the cancel lands after the fetch has
  // begun and before anything is stored.
  server_.on("/page", [this](const test_support::ReceivedRequest&) {
    cancel_run();
    return ScriptedResponse::html(std::string(kPage));
  });
  audit("/page");
  EXPECT_EQ(status(), "cancelled");
  // The completion time set by cancel_run survives; the audit writes nothing over it.
  EXPECT_NE(query_cell(*db_, "SELECT completed_at FROM runs"), "NULL");
  for (const char* table : {"pages", "findings", "page_links", "run_evidence"}) {
    EXPECT_EQ(query_cell(*db_, std::string("SELECT count(*) FROM ") + table), "0") << table;
  }
}

TEST_F(SinglePageAuditTest, AStopDuringTheFetchLeavesTheRunToTheNextStart) {
  server_.on("/page", [this](const test_support::ReceivedRequest&) {
    stop_.request_stop();
    return ScriptedResponse::html(std::string(kPage));
  });
  audit("/page");
  // After a stop the status is still the progress text written before the fetch, and no page row
  // exists.
  EXPECT_EQ(status(), "crawling:0:1");
  EXPECT_EQ(query_cell(*db_, "SELECT count(*) FROM pages"), "0");
}

using test_support::eventually;

// Well under the silent page's 30-second fetch time-out and the minutes the deep page's parse
// takes, and far above what a busy machine needs to notice a cancel or a stop.
constexpr std::chrono::seconds kPromptly{20};

TEST_F(SinglePageAuditTest, ACancelWhileTheSiteIsSilentEndsTheFetchAtOnce) {
  ScriptedResponse silent;
  silent.never_answer = true;
  server_.on("/silent", silent);
  std::future<void> task = audit_in_background("/silent");
  // Waiting until the server holds the request ensures the cancel arrives while the fetch is
  // pending.
  ASSERT_TRUE(eventually([this] { return server_.request_count() == 1; }));
  cancel_run();
  // 20 seconds is under the 30-second fetch time-out, so ending in time shows that the cancel cut
  // the fetch short.
  EXPECT_TRUE(ends_within(task, kPromptly));
  // get() rethrows anything the audit thread threw.
  task.get();
  EXPECT_EQ(status(), "cancelled");
  EXPECT_EQ(query_cell(*db_, "SELECT count(*) FROM pages"), "0");
}

TEST_F(SinglePageAuditTest, ACancelDuringTheParseEndsTheTaskAtOnceAndStoresNothing) {
  serve_slow_page();
  std::future<void> task = audit_in_background("/deep");
  // This status means the fetch is done and the deliberately slow parse is running.
  ASSERT_TRUE(eventually([this] { return status() == "analyzing:0:1"; }));
  cancel_run();
  EXPECT_TRUE(ends_within(task, kPromptly));
  task.get();
  EXPECT_EQ(status(), "cancelled");
  for (const char* table : {"pages", "findings", "page_links", "run_evidence"}) {
    EXPECT_EQ(query_cell(*db_, std::string("SELECT count(*) FROM ") + table), "0") << table;
  }
}

TEST_F(SinglePageAuditTest, AStopDuringTheParseLeavesTheRunToTheNextStart) {
  serve_slow_page();
  std::future<void> task = audit_in_background("/deep");
  ASSERT_TRUE(eventually([this] { return status() == "analyzing:0:1"; }));
  stop_.request_stop();
  EXPECT_TRUE(ends_within(task, kPromptly));
  task.get();
  // A stop leaves the analyzing status as it was, for a later start to take up.
  EXPECT_EQ(status(), "analyzing:0:1");
  EXPECT_EQ(query_cell(*db_, "SELECT count(*) FROM pages"), "0");
}

TEST_F(SinglePageAuditTest, AFailingStatementRollsBackEveryRowOfThePage) {
  server_.on("/", ScriptedResponse::html(std::string(kPage)));
  // The trigger makes only the findings insert fail, after the page rows were written in the same
  // transaction.
  ASSERT_TRUE(run_sql(*db_, "CREATE TRIGGER refuse_findings BEFORE INSERT ON findings "
                            "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));
  audit("/");
  EXPECT_EQ(status(), "failed:Database error: database or disk is full");
  // Every row written before the failing insert is rolled back, page_scores included.
  for (const char* table : {"pages", "page_scores", "page_links", "run_evidence"}) {
    EXPECT_EQ(query_cell(*db_, std::string("SELECT count(*) FROM ") + table), "0") << table;
  }
}

TEST_F(SinglePageAuditTest, StoredSettingsDecideTheUserAgentAndUnreadableOnesFailTheAudit) {
  server_.on("/", ScriptedResponse::html("<title>t</title>"));
  ::zelqor::settings::Settings custom;
  custom.crawl.user_agent = "custom-agent/2";
  // Settings are stored as JSON under the key app_settings, and the audit reads them from there.
  ASSERT_TRUE(run_sql(*db_, "INSERT INTO settings (key, value) VALUES ('app_settings', ?1)",
                      ::zelqor::settings::settings_json(custom)));
  audit("/", 1);
  EXPECT_EQ(status(1), "done");
  ASSERT_EQ(server_.request_count(), 1u);
  EXPECT_EQ(server_.requests()[0].header("User-Agent"), "custom-agent/2");

  // An agent stored before control characters were refused is sent without them.
  custom.crawl.user_agent = "zq\r\nX-Injected: yes";
  ASSERT_TRUE(run_sql(*db_, "UPDATE settings SET value = ?1", ::zelqor::settings::settings_json(custom)));
  audit("/", 3);
  EXPECT_EQ(status(3), "done");
  ASSERT_EQ(server_.request_count(), 2u);
  // The CR and LF are removed, so the text after them stays inside the one header:
  // "zq\r\nX-Injected: yes" is sent as "zqX-Injected: yes".
  EXPECT_EQ(server_.requests()[1].header("User-Agent"), "zqX-Injected: yes");
  EXPECT_EQ(server_.requests()[1].header("X-Injected"), std::nullopt);

  ASSERT_TRUE(run_sql(*db_, "UPDATE settings SET value = 'not json'"));
  audit("/", 2);
  // Unreadable settings fail the run as a database error before any request is made, so the count
  // stays at 2.
  EXPECT_TRUE(status(2).starts_with("failed:Database error: ")) << status(2);
  EXPECT_EQ(server_.request_count(), 2u);
}

TEST_F(SinglePageAuditTest, ACompetitorRunHasNoAuditAndStaysPending) {
  // A competitor run is not audited here: no request is made and its status stays pending.
  audit("/", 2, false, AuditMode{AuditMode::Competitor{{"https://rival.example/"}, 5}});
  EXPECT_EQ(status(2), "pending");
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_F(SinglePageAuditTest, ARunCancelledDuringItsAnalysisKeepsItsRowsAndStaysCancelled) {
  ASSERT_TRUE(run_sql(*db_, "INSERT INTO runs (id, target_id, mode, status) VALUES (1, 1, '\"SingleUrl\"', 'cancelled')"));
  const url::Url page_url = url_of("https://a.example/");
  const crawler::FetchedPage fetched{page_url, page_url, 200, "text/html", std::nullopt, std::nullopt, "", 0, 5};
  const crawler::ParsedPage parsed;
  const ScoreBreakdown breakdown;
  const PageScores scores{40, std::nullopt, 50, 60, 50};
  const std::vector<Finding> findings = {Finding{FindingCategory::Seo, FindingSeverity::Critical, "TITLE_MISSING",
                                                 "No title", "detail", "fix", std::nullopt}};
  const std::optional<url::Url> canonical;
  // Calls the storing step directly on a run that is already cancelled.
  ASSERT_TRUE(store_single_page_audit(*db_, 1,
                                      SinglePageResult{fetched, parsed, breakdown, scores, findings, canonical, true, {}},
                                      "{}")
                  .ok());
  // The run keeps its cancelled status and NULL run scores, while the page's own rows are still
  // written.
  EXPECT_EQ(query_cells(*db_, "SELECT status, score_seo, score_overall FROM runs"),
            (Rows{{"cancelled", "NULL", "NULL"}}));
  EXPECT_EQ(query_cells(*db_, "SELECT (SELECT count(*) FROM pages), (SELECT count(*) FROM page_scores), "
                              "(SELECT count(*) FROM findings), (SELECT count(*) FROM run_evidence)"),
            (Rows{{"1", "1", "1", "1"}}));
}

TEST(HtmlMediaType, FollowsTheMediaTypeBeforeItsParameters) {
  struct Case {
    std::optional<std::string_view> content_type;
    bool html;
  };
  // A missing header counts as HTML. The media type before ';' is compared after trimming and
  // ignoring case, xhtml counts, a longer name does not, and parameters are ignored.
  const Case cases[] = {
      {std::nullopt, true},
      {"text/html", true},
      {"  Text/HTML ; charset=utf-8", true},
      {"application/xhtml+xml", true},
      {"text/htmlx", false},
      {"application/json", false},
      {"", false},
      {"text/plain; note=text/html", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_html_media_type(c.content_type), c.html) << c.content_type.value_or("<none>");
  }
}

TEST(LinkCountsOfAPage, CountEntriesAndDistinctTexts) {
  crawler::ParsedPage page;
  page.internal_links = {url_of("https://a.example/x"), url_of("https://a.example/x"), url_of("https://a.example/x")};
  page.external_links = {url_of("https://b.example/"), url_of("https://c.example/")};
  // Three entries for one internal URL and two distinct external ones give 3 and 2 entries and 1
  // and 2 unique links. A null page returns the fallback unchanged.
  EXPECT_EQ(link_counts(&page, {}), (LinkCounts{3, 2, 1, 2}));
  EXPECT_EQ(link_counts(nullptr, LinkCounts{9, 9, 9, 9}), (LinkCounts{9, 9, 9, 9}));
}

}  // namespace
}  // namespace zelqor::audit

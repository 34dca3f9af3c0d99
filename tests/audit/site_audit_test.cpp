/*
 * Exercises the site crawl end to end against a scripted local HTTP server and a workspace
 * database, then store_site_audit on its own with a hand-built crawl and analysis. SiteAuditTest's
 * SetUp saves settings and scripts robots.txt, a sitemap and five paths, and audit() runs one
 * crawl whose results the tests read back through SQL from runs, pages, findings, page_scores,
 * page_links, run_evidence and the status log. Cancel tests change the run's status row from a
 * server handler or from the test thread while the crawl runs on another thread; stop_ is
 * requested only as a fallback. SiteAuditStorageTest hands store_site_audit two records (an
 * analysed root and a refused page) and checks every row the save writes.
 */
#include "audit/site_audit.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "audit/audit_task.hpp"
#include "audit/crawl_test_support.hpp"
#include "audit/run_evidence.hpp"
#include "audit/score_combination.hpp"
#include "audit/site_audit_storage.hpp"
#include "audit/site_fixtures.hpp"
#include "settings/governor.hpp"
#include "settings/settings.hpp"
#include "support/scripted_http_server.hpp"

namespace zelqor::audit {
namespace {

using test_support::query_cell;
using test_support::query_cells;
using test_support::run_sql;
using test_support::ScriptedHttpServer;
using test_support::ScriptedResponse;
using Rows = std::vector<std::vector<std::string>>;

// Each case traced: 25 under 1000 stays 25, 3 is raised to 5, 0 and 0 give 5, 5000 and 2000 are
// capped at 1000, and 50 with 12 gives the smaller, 12.
TEST(SitePageBudget, IsTheSmallerBudgetBetweenFiveAndAThousand) {
  EXPECT_EQ(site_page_budget(25, 1000), 25u);
  EXPECT_EQ(site_page_budget(3, 1000), 5u);
  EXPECT_EQ(site_page_budget(0, 0), 5u);
  EXPECT_EQ(site_page_budget(5000, 2000), 1000u);
  EXPECT_EQ(site_page_budget(50, 12), 12u);
}

// A minimal HTML page: the title repeated as the h1, the body in one paragraph, and one anchor per
// link whose href and text are both the link.
std::string page(std::string_view title, std::initializer_list<std::string_view> links, std::string body = "") {
  std::string html = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + std::string(title) +
                     "</title></head><body><h1>" + std::string(title) + "</h1><p>" + body + "</p>";
  for (std::string_view link : links) html += "<a href=\"" + std::string(link) + "\">" + std::string(link) + "</a>";
  return html + "</body></html>";
}

// The site (crawled at 20 requests per second): / links /about (which redirects to /about/), /contact, /private (refused by
// robots.txt) and /gone (a 404); the sitemap lists /, /about/ and /contact, so /about/ is fetched
// once through the redirect and once from the sitemap.
class SiteAuditTest : public ::testing::Test {
 protected:
  // The sitemap lists /about/ directly while / links /about, which answers 301, so the crawl keeps
  // two records that land on /about/: one requested as /about and one as /about/.
  void SetUp() override {
    // The fastest rate keeps the real pauses between batches short.
    settings::Settings fast;
    fast.crawl.rate_limit_rps = 20.0F;
    save_settings(fast);
    server_.on("/robots.txt",
               ScriptedResponse::with_type("text/plain", "User-agent: *\nDisallow: /private\nSitemap: /sitemap.xml\n"));
    server_.on("/sitemap.xml", ScriptedResponse::with_type("application/xml",
                                                           "<urlset><url><loc>/</loc></url><url><loc>/about/</loc></url>"
                                                           "<url><loc>/contact</loc></url></urlset>"));
    // Home and About carry 150 distinct words each under different prefixes; the first test
    // expects no duplicate-content group among the pages.
    server_.on("/", ScriptedResponse::html(page("Home", {"/about", "/contact", "/private", "/gone"},
                                                testing::distinct_words(150, "home"))));
    server_.on("/about", ScriptedResponse::redirect(301, "/about/"));
    server_.on("/about/", ScriptedResponse::html(page("About us", {"/", "/about/"},
                                                      testing::distinct_words(150, "about"))));
    server_.on("/contact", ScriptedResponse::html(page("Contact", {"/", "/about/"})));
    // The immediately invoked lambda lets the HTML response keep its other fields while its status
    // becomes 404, so the record gets status_code 404 and indexable 0.
    server_.on("/gone", [] {
      ScriptedResponse response = ScriptedResponse::html("<h1>Gone</h1>");
      response.status = 404;
      return response;
    }());
  }

  // INSERT OR REPLACE on the one app_settings key means a later call, as in
  // TheSettingsBudgetRateAndUserAgentApply, overwrites what SetUp saved.
  void save_settings(const settings::Settings& user_settings) {
    ASSERT_TRUE(run_sql(*db_, "INSERT OR REPLACE INTO settings (key, value) VALUES ('app_settings', ?1)",
                        settings::settings_json(user_settings)));
  }

  // The queries after audit(20) read run 1 without inserting it, so that row comes with the
  // workspace fixture; any other id gets its own runs row first.
  void audit(std::uint32_t budget, std::int64_t run_id = 1) {
    if (run_id != 1) {
      ASSERT_TRUE(run_sql(*db_, "INSERT INTO runs (id, target_id, mode, local_applicable) VALUES (?1, 1, 'x', 0)",
                          run_id));
    }
    // The request names /contact?ref=1, yet the stored rows show / at depth 0, so the crawl starts
    // from the site's root rather than from the given page. Nothing is returned: each test reads
    // the outcome from the database.
    run_audit(*db_, AuditOptions{},
              AuditRequest{url::Url::parse(server_.url("/contact?ref=1")).value(), AuditMode{AuditMode::SiteCrawl{budget}},
                           run_id, false},
              stop_);
  }

  std::string url(std::string_view path) const { return server_.url(path); }

  ScriptedHttpServer server_;
  // The member initialiser opens the workspace before SetUp runs, which save_settings in SetUp
  // needs.
  std::unique_ptr<db::DbState> db_ = testing::workspace_with_status_log();
  // Shared by every run_audit call; requesting it is the tests' way to end a crawl that hangs,
  // separate from a cancel through the run's status.
  StopSignal stop_;
};

TEST_F(SiteAuditTest, ASiteCrawlStoresEveryRecordAndEndsDone) {
  audit(20);
  ASSERT_EQ(query_cell(*db_, "SELECT status FROM runs WHERE id = 1"), "done");
  // With the governor's usual width of 4, the first batch holds / and both sitemap pages, the
  // second the rest; a machine short of memory crawls 2 at a time and writes more texts.
  const std::vector<std::string> log = testing::status_log(*db_);
  // Each status text reads stage:done:total; the first crawling entry carries the budget of 20
  // before the six records are known. Narrower machines write extra crawling texts, so only the
  // last five entries are fixed there.
  if (settings::compute_governor_state().crawl_concurrency >= 3) {
    EXPECT_EQ(log, (std::vector<std::string>{"crawling:0:20", "crawling:3:6", "crawling:6:6", "analyzing:0:6",
                                             "analyzing:6:6", "scoring", "done"}));
  } else {
    ASSERT_GE(log.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(log.end() - 5, log.end()),
              (std::vector<std::string>{"crawling:6:6", "analyzing:0:6", "analyzing:6:6", "scoring", "done"}));
  }

  // Six records for five paths: /about is reached by link at depth 1 and lands on /about/, the
  // refused /private has no status code and carries the robots message, and /gone keeps its 404.
  // Ordering by both URLs keeps the two /about/ rows in a fixed order.
  EXPECT_EQ(query_cells(*db_,
                        "SELECT url, requested_url, status_code, fetch_error, depth, in_sitemap, indexable, "
                        "internal_links, unique_internal_links FROM pages ORDER BY url, requested_url"),
            (Rows{{url("/"), url("/"), "200", "NULL", "0", "0", "1", "4", "4"},
                  {url("/about/"), url("/about"), "200", "NULL", "1", "0", "1", "2", "2"},
                  {url("/about/"), url("/about/"), "200", "NULL", "0", "1", "1", "2", "2"},
                  {url("/contact"), url("/contact"), "200", "NULL", "0", "1", "1", "2", "2"},
                  {url("/gone"), url("/gone"), "404", "NULL", "1", "0", "0", "0", "0"},
                  {url("/private"), url("/private"), "NULL", "Disallowed by robots.txt.", "1", "0", "0", "0",
                   "0"}}));
  // Scores for the four extracted pages only; links of the refused page none.
  EXPECT_EQ(query_cell(*db_, "SELECT COUNT(*) FROM page_scores"), "4");
  // Neither the refused page nor the 404 page has any link rows stored.
  EXPECT_EQ(query_cell(*db_, "SELECT COUNT(*) FROM page_links l JOIN pages p ON p.id = l.page_id "
                             "WHERE p.fetch_error IS NOT NULL OR p.status_code = 404"),
            "0");
  // The root's internal authority is stored as a real number, hence the six decimals.
  EXPECT_EQ(query_cell(*db_, "SELECT internal_authority FROM pages WHERE url = '" + url("/") + "'"), "100.000000");
  EXPECT_NE(query_cell(*db_, "SELECT score_overall FROM runs"), "NULL");
  EXPECT_EQ(query_cell(*db_, "SELECT score_geo FROM runs"), "NULL");

  // Both failures carry their finding. The page reached twice is neither a duplicate of itself
  // nor an orphan, and all three indexable pages are in the sitemap: no other site finding.
  EXPECT_EQ(query_cells(*db_, "SELECT p.requested_url, f.detail FROM findings f JOIN pages p ON p.id = f.page_id "
                              "WHERE f.code = 'PAGE_FETCH_FAILED' ORDER BY p.requested_url"),
            (Rows{{url("/gone"), "No parseable HTML response was available."},
                  {url("/private"), "Disallowed by robots.txt."}}));
  EXPECT_EQ(query_cell(*db_, "SELECT COUNT(*) FROM findings WHERE code IN ('SITEMAP_MISSING', 'SITEMAP_COVERAGE_GAP', "
                             "'SITEMAP_SCAN_LIMIT_REACHED', 'CANONICAL_CONFLICTS', 'DUPLICATE_TITLES', "
                             "'DUPLICATE_CONTENT', 'ORPHAN_PAGES', 'CRAWL_BUDGET_REACHED')"),
            "0");

  // Four rows have indexable 1, but two of them land on /about/, so the evidence counts 3
  // indexable pages; all three are among the 3 sitemap URLs, giving 100 percent coverage. The 2
  // failures are /gone and /private.
  const RunEvidence evidence = read_run_evidence(query_cell(*db_, "SELECT summary FROM run_evidence")).value();
  EXPECT_EQ(evidence.run_id, 1);
  EXPECT_EQ(evidence.pages_crawled, 6u);
  EXPECT_EQ(evidence.pages_failed, 2u);
  EXPECT_EQ(evidence.indexable_pages, 3u);
  EXPECT_EQ(evidence.sitemap_coverage_percent, 100);
  EXPECT_EQ(evidence.sitemap_urls, 3u);
  EXPECT_TRUE(evidence.sitemap_found && evidence.sitemap_robots_declared);
  EXPECT_EQ(evidence.orphan_pages, 0u);
  EXPECT_EQ(evidence.duplicate_title_groups + evidence.duplicate_content_groups, 0u);
  EXPECT_FALSE(evidence.crawl_budget_reached);
  ASSERT_FALSE(evidence.top_authority_pages.empty());
  EXPECT_EQ(evidence.top_authority_pages[0].authority, 100);
}

// Budget 5 with six reachable records leaves /contact out: five rows, and the budget finding is
// attached to the root page with the inspected count in its evidence.
TEST_F(SiteAuditTest, TheSiteFindingsGoOnTheRootPage) {
  // A budget of 5 leaves /contact queued.
  audit(5);
  ASSERT_EQ(query_cell(*db_, "SELECT status FROM runs"), "done");
  EXPECT_EQ(query_cell(*db_, "SELECT COUNT(*) FROM pages"), "5");
  EXPECT_EQ(query_cells(*db_, "SELECT p.url, f.evidence FROM findings f JOIN pages p ON p.id = f.page_id "
                              "WHERE f.code = 'CRAWL_BUDGET_REACHED'"),
            (Rows{{url("/"), "Pages inspected: 5"}}));
  EXPECT_EQ(read_run_evidence(query_cell(*db_, "SELECT summary FROM run_evidence")).value().crawl_budget_reached,
            true);
}

// The cancel lands while the crawl is still fetching: after it, no page rows and no evidence row
// are written for the run, and its status stays cancelled.
TEST_F(SiteAuditTest, ARunCancelledDuringTheCrawlWritesNothingMore) {
  server_.on("/contact", [this](const test_support::ReceivedRequest&) {
    run_sql(*db_, "UPDATE runs SET status = 'cancelled' WHERE id = 1");
    return ScriptedResponse::html(page("Contact", {"/"}));
  });
  audit(20);
  EXPECT_EQ(query_cell(*db_, "SELECT status FROM runs"), "cancelled");
  EXPECT_EQ(query_cell(*db_, "SELECT COUNT(*) FROM pages"), "0");
  EXPECT_EQ(query_cell(*db_, "SELECT COUNT(*) FROM run_evidence"), "0");
}

// The cancel reaches the batch's page tasks: a page that never answers does not hold the crawl
// for its whole time-out (30 seconds here).
TEST_F(SiteAuditTest, ACancelEndsTheFetchesOfTheCurrentBatchAtOnce) {
  // A response that never answers keeps its fetch open until its time-out or a cancel.
  ScriptedResponse silent;
  silent.never_answer = true;
  server_.on("/contact", silent);
  // The audit runs on its own thread so that this thread can cancel it while the /contact fetch
  // hangs.
  std::future<void> task = std::async(std::launch::async, [this] { audit(20); });
  // Three requests reached means the crawl has begun the batch that holds the silent page.
  ASSERT_TRUE(server_.wait_for_requests(3));  // robots.txt, the sitemap, and the batch's pages
  ASSERT_TRUE(run_sql(*db_, "UPDATE runs SET status = 'cancelled' WHERE id = 1"));
  // Well under the page's 30-second time-out, and far above what a busy machine needs.
  const bool ended = task.wait_for(std::chrono::seconds(15)) == std::future_status::ready;
  // Only when the cancel failed to end the fetch in time; it keeps task.get() from waiting out the
  // 30 seconds.
  if (!ended) stop_.request_stop();  // so that a failing test does not wait for the time-out
  EXPECT_TRUE(ended);
  // get() rethrows anything the audit thread threw, and is called after the wait either way.
  task.get();
  EXPECT_EQ(query_cell(*db_, "SELECT status FROM runs"), "cancelled");
  EXPECT_EQ(query_cell(*db_, "SELECT COUNT(*) FROM pages"), "0");
}

// run_site_audit is called directly on an empty server with a root path ending in .xml, which the
// crawl refuses to fetch, so no record at all is produced and the error text names that.
TEST_F(SiteAuditTest, ASiteWithoutAnyRecordFails) {
  // The root itself is refused: every URL of the frontier becomes a record, so only a root that
  // cannot be crawled at all (here a refused file extension) leaves none.
  ScriptedHttpServer other;
  ASSERT_TRUE(run_sql(*db_, "INSERT INTO runs (id, target_id, mode, local_applicable) VALUES (2, 1, 'x', 0)"));
  url::Url root = url::Url::parse(other.url("/")).value();
  root.set_path("/feed.xml");
  const Status<> outcome = run_site_audit(*db_, AuditOptions{}, root, 2, 10, false, {});
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().display_text(), "Crawl error: The site crawl did not produce any auditable pages.");
}

// Each case gets its own run id, 2 to 5, and the four outcomes split on whether any page was read:
// the first two fail with the root's own fetch error, the last two end done.
TEST_F(SiteAuditTest, ACrawlThatReadNoPageEndsFailedWithTheRootsFetchError) {
  // A port that was free a moment ago: connections are refused.
  std::string closed;
  {
    // The server closes at the end of this block, so its port is free and connecting to it is
    // refused.
    ScriptedHttpServer gone;
    closed = gone.url("/");
  }
  ScriptedResponse silent;
  silent.never_answer = true;
  ScriptedHttpServer stalled_root;  // the root never answers; nothing else is there
  stalled_root.on("/", silent);
  ScriptedHttpServer stalled_with_sitemap;  // the root never answers, a page of the sitemap does
  stalled_with_sitemap.on("/", silent);
  stalled_with_sitemap.on("/sitemap.xml",
                          ScriptedResponse::with_type("application/xml", "<urlset><url><loc>/menu</loc></url></urlset>"));
  stalled_with_sitemap.on("/menu", ScriptedResponse::html(page("Menu", {})));
  ScriptedHttpServer closed_to_robots;  // robots.txt keeps every page out: nothing was fetched
  closed_to_robots.on("/robots.txt", ScriptedResponse::with_type("text/plain", "User-agent: *\nDisallow: /\n"));
  struct Case {
    const char* name;
    std::string root;
    // The prefix form covers the network error, whose rest of the text depends on the platform.
    std::string status;  // the whole text, or its beginning when it ends with "…"
  };
  const Case cases[] = {
      {"a closed port", closed, "failed:Crawl error: Network error: …"},
      {"a root that never answers", stalled_root.url("/"), "failed:Crawl error: Request timed out after 30 seconds."},
      {"a root that never answers beside a page that does", stalled_with_sitemap.url("/"), "done"},
      {"robots.txt keeps every page out", closed_to_robots.url("/"), "done"},
  };
  AuditOptions options;
  // A short time-out keeps the two silent roots from stalling each case for long.
  options.request_timeout = std::chrono::milliseconds(500);
  std::int64_t run_id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++run_id;
    ASSERT_TRUE(run_sql(*db_, "INSERT INTO runs (id, target_id, mode, local_applicable) VALUES (?1, 1, 'x', 0)",
                        run_id));
    // The lambda captures the case and run_id by reference; the loop waits on the future before
    // the next case changes them.
    std::future<void> task = std::async(std::launch::async, [&] {
      run_audit(*db_, options,
                AuditRequest{url::Url::parse(c.root).value(), AuditMode{AuditMode::SiteCrawl{10}}, run_id, false},
                stop_);
    });
    ASSERT_EQ(task.wait_for(std::chrono::seconds(60)), std::future_status::ready);  // a hang deadline only
    const std::string status = query_cell(*db_, "SELECT status FROM runs WHERE id = " + std::to_string(run_id));
    // The ellipsis is cut by its length in bytes, three in UTF-8, not by one character.
    if (c.status.ends_with("…")) {
      EXPECT_TRUE(status.starts_with(c.status.substr(0, c.status.size() - std::string("…").size()))) << status;
    } else {
      EXPECT_EQ(status, c.status);
    }
    // Only failed runs go on to the record checks below; done runs stop here.
    if (!status.starts_with("failed:")) continue;
    // The cause is the root's own fetch error, and its record stays as any failed fetch's does.
    EXPECT_EQ(query_cells(*db_, "SELECT 'failed:Crawl error: ' || fetch_error, status_code IS NULL FROM pages "
                                "WHERE run_id = " + std::to_string(run_id)),
              (Rows{{status, "1"}}));
    EXPECT_EQ(query_cells(*db_, "SELECT completed_at IS NOT NULL, score_overall IS NULL FROM runs WHERE id = " +
                                    std::to_string(run_id)),
              (Rows{{"1", "1"}}));
    EXPECT_EQ(query_cell(*db_, "SELECT COUNT(*) FROM run_evidence WHERE run_id = " + std::to_string(run_id)), "1");
  }
}

// Sitemap pages enter the crawl at depth 0 too, and when every fetch fails the cause is still the
// root's error. Here the sitemap pages fail at once, before the root's time-out ends its fetch, and
// there are more of them than one batch holds beside the root, so some are also recorded after it.
TEST_F(SiteAuditTest, ACrawlThatReadNoPageNamesTheRootsErrorOverItsSitemapPages) {
  ScriptedHttpServer site;
  ScriptedResponse silent;
  silent.never_answer = true;
  site.on("/", silent);
  ScriptedResponse oversized = ScriptedResponse::html("<p>too large</p>");
  // 6 MiB, that is 6291456 bytes, is announced, above the 5 MB audit limit, so each sitemap page
  // fails at once instead of waiting.
  oversized.announced_length = 6 * 1024 * 1024;
  std::string urlset = "<urlset>";
  for (int page = 1; page <= 5; ++page) {
    const std::string path = "/listed-" + std::to_string(page);
    urlset += "<url><loc>" + path + "</loc></url>";
    site.on(path, oversized);
  }
  site.on("/sitemap.xml", ScriptedResponse::with_type("application/xml", urlset + "</urlset>"));

  ASSERT_TRUE(run_sql(*db_, "INSERT INTO runs (id, target_id, mode, local_applicable) VALUES (2, 1, 'x', 0)"));
  AuditOptions options;
  // The one-second time-out lets the five sitemap failures all come in before the root's fetch
  // ends.
  options.request_timeout = std::chrono::seconds(1);
  std::future<void> task = std::async(std::launch::async, [&] {
    run_audit(*db_, options,
              AuditRequest{url::Url::parse(site.url("/")).value(), AuditMode{AuditMode::SiteCrawl{10}}, 2, false},
              stop_);
  });
  ASSERT_EQ(task.wait_for(std::chrono::seconds(60)), std::future_status::ready);  // a hang deadline only

  // Even though the five sitemap failures are recorded first, the run's status names the root's
  // time-out.
  EXPECT_EQ(query_cell(*db_, "SELECT status FROM runs WHERE id = 2"),
            "failed:Crawl error: Request timed out after 30 seconds.");
  // The root is the only record outside the sitemap; the five listed pages share one size error.
  EXPECT_EQ(query_cells(*db_, "SELECT in_sitemap, fetch_error, COUNT(*) FROM pages WHERE run_id = 2 "
                              "GROUP BY in_sitemap, fetch_error ORDER BY in_sitemap"),
            (Rows{{"0", "Request timed out after 30 seconds.", "1"},
                  {"1", "Network error: Response exceeds the 5 MB audit limit.", "5"}}));
}

// The saved max_pages of 5 wins over the request's budget of 50, as the first status text shows;
// with robots.txt ignored /private is fetched rather than refused, and every request to the server
// carries the configured User-Agent.
TEST_F(SiteAuditTest, TheSettingsBudgetRateAndUserAgentApply) {
  settings::Settings custom;
  custom.crawl = settings::CrawlSettings{.max_pages = 5, .rate_limit_rps = 20.0F, .user_agent = "site-agent/3",
                                         .respect_robots_txt = false};
  save_settings(custom);
  audit(50);
  EXPECT_EQ(testing::status_log(*db_).front(), "crawling:0:5");
  EXPECT_EQ(query_cell(*db_, "SELECT COUNT(*) FROM pages WHERE fetch_error = 'Disallowed by robots.txt.'"), "0");
  for (const auto& request : server_.requests()) EXPECT_EQ(request.header("User-Agent"), "site-agent/3");
}

// store_site_audit on its own, with a hand-made crawl and analysis.
class SiteAuditStorageTest : public ::testing::Test {
 protected:
  // The root links /a twice, so it stores internal_links 2, unique_internal_links 1 and one link
  // row. The refused page gets depth 3 and in_sitemap to check that both are stored as given.
  void SetUp() override {
    crawl_.pages.emplace_back(testing::analysed_page("/", "Home", {"/a", "/a"}));
    crawl_.pages.emplace_back(testing::failed_page("/private", "Disallowed by robots.txt."));
    crawl_.pages.back().depth = 3;
    crawl_.pages.back().in_sitemap = true;
    // Breakdowns run parallel to the records; the refused page's nullopt means no score row for
    // it.
    analysis_.breakdowns = {ScoreBreakdown{.seo_technical = 90}, std::nullopt};
    analysis_.findings = {{Finding{FindingCategory::Seo, FindingSeverity::Info, "TITLE_LENGTH", "t", "d", "r", {}}},
                          {Finding{FindingCategory::Technical, FindingSeverity::Critical, "PAGE_FETCH_FAILED", "t",
                                   "Disallowed by robots.txt.", "r", testing::site_url("/private").href()}}};
    analysis_.authority = {100};  // shorter than the records: the rest is stored as 0
    analysis_.scores = PageScores{.seo = 61, .local = std::nullopt, .generative = 40, .aeo = 50, .overall = 50};
  }

  Status<> store() {
    // Default weights, local scoring off, and an evidence text that the test later reads back
    // verbatim from run_evidence.
    return store_site_audit(*db_, 1, crawl_, analysis_, settings::ScoringWeights{}, false, "{\"e\":1}");
  }

  std::unique_ptr<db::DbState> db_ = testing::workspace_with_status_log();
  SiteCrawlResult crawl_;
  SiteAnalysis analysis_;
};

TEST_F(SiteAuditStorageTest, StoresTheSiteFormOfEveryRecord) {
  ASSERT_TRUE(store().ok());
  EXPECT_EQ(query_cells(*db_, "SELECT url, requested_url, status_code, fetch_error, depth, in_sitemap, indexable, "
                              "internal_authority, internal_links, unique_internal_links FROM pages ORDER BY id"),
            (Rows{{"https://site.example/", "https://site.example/", "200", "NULL", "0", "0", "1", "100.000000", "2",
                   "1"},
                  {"https://site.example/private", "https://site.example/private", "NULL",
                   "Disallowed by robots.txt.", "3", "1", "0", "0.000000", "0", "0"}}));
  EXPECT_EQ(query_cells(*db_, "SELECT p.url, f.code FROM findings f JOIN pages p ON p.id = f.page_id ORDER BY f.id"),
            (Rows{{"https://site.example/", "TITLE_LENGTH"}, {"https://site.example/private", "PAGE_FETCH_FAILED"}}));
  EXPECT_EQ(query_cells(*db_, "SELECT seo_technical, score_local FROM page_scores"), (Rows{{"90", "NULL"}}));
  EXPECT_EQ(query_cells(*db_, "SELECT to_url, link_type FROM page_links"), (Rows{{"https://site.example/a", "internal"}}));
  EXPECT_EQ(query_cells(*db_, "SELECT status, score_seo, score_geo, score_overall FROM runs"),
            (Rows{{"done", "61", "NULL", "50"}}));
  EXPECT_EQ(query_cell(*db_, "SELECT summary FROM run_evidence"), "{\"e\":1}");
}

TEST_F(SiteAuditStorageTest, EveryColumnOfARedirectedPageTakesItsOwnValue) {
  // A third record, redirected into another folder: its canonical resolves against the URL it
  // landed on, and its scores use the given weights with local scoring on.
  crawler::CrawledPage moved = testing::analysed_page("/old/page", "Moved", {"/a"});
  // A final URL other than the requested one: the url column takes the final one and requested_url
  // the original.
  moved.final_url = testing::site_url("/dir/page");
  moved.content_type = "text/html; charset=utf-8";
  moved.x_robots_tag = "noarchive";
  moved.depth = 2;
  moved.in_sitemap = true;
  moved.response_ms = 123;
  moved.html_bytes = 4567;
  // The bare canonical resolves against /dir/page, the URL the page landed on, giving /dir/canon
  // rather than /old/canon.
  moved.parsed->canonical_href = "canon";
  // Two identical external links give external_links 2 and unique_external_links 1.
  moved.parsed->external_links = {testing::url_of("https://o.example/"), testing::url_of("https://o.example/")};
  crawl_.pages.emplace_back(std::move(moved));
  const ScoreBreakdown breakdown{.seo_technical = 90, .seo_on_page = 20, .seo_content = 60, .local_nap = 10,
                                 .local_schema = 80, .local_relevance = 30, .generative_extractability = 70,
                                 .generative_entity_clarity = 40, .generative_source_quality = 50,
                                 .aeo_schema = 15, .aeo_answer_patterns = 85, .aeo_entity_coverage = 25};
  analysis_.breakdowns.push_back(breakdown);
  analysis_.findings.emplace_back();
  analysis_.authority = {100, 0, 42};
  const settings::ScoringWeights weights{.seo_technical = 0.1F, .seo_on_page = 0.1F, .seo_content = 0.8F,
                                         .local_nap = 0.8F, .local_schema = 0.1F, .local_relevance = 0.1F};
  const PageScores expected = combine_scores(breakdown, weights, true);
  // Checking that the custom weights change the result makes the later comparison prove the given
  // weights were used, not the defaults.
  ASSERT_NE(expected, combine_scores(breakdown, settings::ScoringWeights{}, true));
  ASSERT_TRUE(store_site_audit(*db_, 1, crawl_, analysis_, weights, true, "{}").ok());

  EXPECT_EQ(query_cells(*db_, "SELECT url, requested_url, status_code, fetch_error, canonical_url, content_type, "
                              "x_robots_tag, depth, response_ms, html_bytes, in_sitemap, indexable, "
                              "internal_authority, internal_links, external_links, unique_internal_links, "
                              "unique_external_links FROM pages ORDER BY id LIMIT 1 OFFSET 2"),
            (Rows{{testing::site_url("/dir/page").href(), testing::site_url("/old/page").href(), "200", "NULL",
                   testing::site_url("/dir/canon").href(), "text/html; charset=utf-8", "noarchive", "2", "123",
                   "4567", "1", "1", "42.000000", "1", "2", "1", "1"}}));
  // The newest page id is the redirected page's, so this is its score row.
  EXPECT_EQ(query_cells(*db_, "SELECT score_seo, score_local, score_generative, score_aeo, score_overall, "
                              "local_nap, aeo_answer_patterns FROM page_scores ORDER BY page_id DESC LIMIT 1"),
            (Rows{{std::to_string(expected.seo), std::to_string(*expected.local), std::to_string(*expected.generative),
                   std::to_string(expected.aeo), std::to_string(expected.overall), "10", "85"}}));
}

TEST_F(SiteAuditStorageTest, EveryDistinctLinkIsOneRowOfTheFirstKindThatNamesIt) {
  // 45 distinct internal links (most of them twice), 3 external ones and two JSON-LD URLs, one of
  // them also an internal link: rows in groups of several sizes, kinds in order.
  crawler::ParsedPage& page = *crawl_.pages[0].parsed;
  // Clearing the root's links removes SetUp's /a, leaving only the 90 links below.
  page.internal_links.clear();
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 45; ++i) page.internal_links.push_back(testing::site_url("/p" + std::to_string(i)));
  }
  for (int i = 0; i < 3; ++i) {
    page.external_links.push_back(testing::url_of("https://other" + std::to_string(i) + ".example/"));
  }
  // Of the two JSON-LD URLs, p7 already came as an internal link, so only the sameAs profile
  // becomes an entity row: 45 internal rows with ids 1 to 45, external 46 to 48 and entity 49.
  page.json_ld = {R"({"@type":"Organization","url":"https://site.example/p7","sameAs":["https://profile.example/"]})"};
  ASSERT_TRUE(store().ok());

  EXPECT_EQ(query_cells(*db_, "SELECT internal_links, unique_internal_links, external_links, unique_external_links "
                              "FROM pages ORDER BY id LIMIT 1"),
            (Rows{{"90", "45", "3", "3"}}));
  EXPECT_EQ(query_cells(*db_, "SELECT link_type, COUNT(*), COUNT(DISTINCT to_url), MIN(id), MAX(id) FROM page_links "
                              "GROUP BY link_type ORDER BY MIN(id)"),
            (Rows{{"internal", "45", "45", "1", "45"},
                  {"external", "3", "3", "46", "48"},
                  {"entity", "1", "1", "49", "49"}}));
  EXPECT_EQ(query_cells(*db_, "SELECT link_type FROM page_links WHERE to_url IN ('https://site.example/p7', "
                              "'https://profile.example/') ORDER BY id"),
            (Rows{{"internal"}, {"entity"}}));
  EXPECT_EQ(query_cell(*db_, "SELECT COUNT(*) FROM page_links WHERE to_url LIKE 'https://site.example/p%'"), "45");
}

// The second analysed record's seo_technical of 200 is outside the 0 to 100 range the table
// allows; the error is of the database kind, and neither its pages nor the records stored before
// it remain, with run 1 still pending.
TEST_F(SiteAuditStorageTest, AFailingStatementLeavesNoRowOfTheRun) {
  // The score row of the last record breaks the 0-100 check.
  crawl_.pages.emplace_back(testing::analysed_page("/b", "B", {}));
  analysis_.breakdowns.push_back(ScoreBreakdown{.seo_technical = 200});
  analysis_.findings.emplace_back();
  const Status<> stored = store();
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error().kind(), ErrorKind::Database);
  EXPECT_EQ(query_cell(*db_, "SELECT COUNT(*) FROM pages"), "0");
  EXPECT_EQ(query_cell(*db_, "SELECT COUNT(*) FROM findings"), "0");
  EXPECT_EQ(query_cell(*db_, "SELECT status FROM runs"), "pending");
}

}  // namespace
}  // namespace zelqor::audit

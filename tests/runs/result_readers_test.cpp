// The five readers of a run's results as commands: the owner rule in front of each, the evidence
// reader, and the rows that a real audit stores read back by all of them.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "audit/audit_task.hpp"
#include "audit/run_evidence.hpp"
#include "runs/commands.hpp"
#include "runs/result_rows.hpp"
#include "settings/settings.hpp"
#include "support/scripted_http_server.hpp"

namespace zelqor::runs {
namespace {

using Json = nlohmann::ordered_json;
using testing::kSingleMode;
using testing::kSiteMode;
using testing::ResultRowsTest;

// Evidence text in the exact key order and spelling that run_evidence_json writes; the evidence
// test compares a rewrite against it byte for byte.
constexpr const char* kEvidenceText =
    R"({"run_id":1,"pages_crawled":2,"pages_failed":1,"indexable_pages":1,"max_depth":1,)"
    R"("average_response_ms":120,"sitemap_found":true,"sitemap_robots_declared":true,"sitemap_urls":2,)"
    R"("sitemap_limited":false,"sitemap_coverage_percent":100,"canonical_coverage_percent":50,)"
    R"("canonical_clusters":0,"canonical_conflicts":0,"duplicate_title_groups":0,"duplicate_content_groups":0,)"
    R"("orphan_pages":0,"client_render_risk_pages":0,"crawl_budget_reached":false,"top_authority_pages":[)"
    R"({"url":"https://site.example/","authority":100,"inbound_links":1,"depth":0}]})";

// Calls one reader for run `run_id` and says whether it answered; its error otherwise.
using Reader = std::function<Status<>(std::int64_t run_id)>;

class ResultReadersTest : public ResultRowsTest {
 protected:
  // Six entries; get_findings appears twice, once returning records and once returning JSON text.
  // status_of keeps only the error, so every reader can be checked the same way. get_page_findings
  // always asks for page 1.
  std::vector<std::pair<std::string, Reader>> readers() {
    const auto status_of = [](const auto& result) -> Status<> {
      if (!result.ok()) return result.error();
      return {};
    };
    return {
        {"get_run_pages", [=, this](std::int64_t id) { return status_of(get_run_pages(*db_, auth_, id)); }},
        {"get_findings", [=, this](std::int64_t id) { return status_of(get_findings(*db_, auth_, id)); }},
        {"get_findings as text", [=, this](std::int64_t id) { return status_of(get_findings_json_text(*db_, auth_, id)); }},
        {"get_page_findings", [=, this](std::int64_t id) { return status_of(get_page_findings(*db_, auth_, id, 1)); }},
        {"get_run_comparison", [=, this](std::int64_t id) { return status_of(get_run_comparison(*db_, auth_, id)); }},
        {"get_run_evidence", [=, this](std::int64_t id) { return status_of(get_run_evidence(*db_, auth_, id)); }},
    };
  }
};

// Run 1 is a site crawl of account-a, run 2 is a site crawl with no owner, and run 3 is a
// single-page run of account-a. Only account-a may see run 1, and anybody may see runs 2 and 3.
// The account name is compared exactly, so Account-A is refused.
TEST_F(ResultReadersTest, EveryReaderRefusesAnotherAccountsSiteCrawl) {
  add_run(1, "done", kSiteMode, "account-a");
  add_run(2, "done", kSiteMode, std::nullopt);
  add_run(3, "done", kSingleMode, "account-a");
  for (std::int64_t run = 1; run <= 3; ++run) {
    // Page, finding and evidence ids all equal the run id, so each run has its own rows.
    add_page(run, run, "https://site.example/");
    add_finding(run, run, run, "Warning");
    add_evidence(run, kEvidenceText);
  }
  struct Case {
    std::optional<std::string> session;
    std::vector<std::int64_t> shown;
  };
  const Case cases[] = {
      {"account-a", {1, 2, 3}},
      {"account-b", {2, 3}},
      {std::nullopt, {2, 3}},
      {"Account-A", {2, 3}},
  };
  for (const auto& [name, read] : readers()) {
    for (const Case& c : cases) {
      sign_in(c.session);
      for (std::int64_t run = 1; run <= 3; ++run) {
        const bool shown = std::find(c.shown.begin(), c.shown.end(), run) != c.shown.end();
        const Status<> status = read(run);
        const std::string where = name + " run " + std::to_string(run) + " as " + c.session.value_or("nobody");
        if (shown) {
          EXPECT_TRUE(status.ok()) << where << ": " << (status.ok() ? "" : status.error().display_text());
        } else {
          // ASSERT stops the test at the first refused run that answered, so the error check below
          // never reads a success.
          ASSERT_FALSE(status.ok()) << where;
          EXPECT_EQ(status.error(), AppError::forbidden("This audit belongs to another signed-in account.")) << where;
        }
      }
    }
    // A run that does not exist is not found, whoever asks; the comparison answers null instead.
    sign_in("account-a");
    const Status<> missing = read(404);
    // get_run_comparison answers with an empty optional for an unknown run, while the other
    // readers return audit_not_found.
    if (name == "get_run_comparison") {
      EXPECT_TRUE(missing.ok()) << name;
      EXPECT_FALSE(get_run_comparison(*db_, auth_, 404)->has_value());
    } else {
      ASSERT_FALSE(missing.ok()) << name;
      EXPECT_EQ(missing.error(), AppError::audit_not_found()) << name;
    }
  }
}

TEST_F(ResultReadersTest, ARunWhoseModeCannotBeReadFailsEveryReader) {
  // The mode column holds a JSON text cut off after its first key. Every reader fails with a
  // Database error, so each of them reads the mode before it answers.
  add_run(1, "done", "{\"SiteCrawl\":");
  for (const auto& [name, read] : readers()) {
    const Status<> status = read(1);
    ASSERT_FALSE(status.ok()) << name;
    EXPECT_EQ(status.error().kind(), ErrorKind::Database) << name;
  }
}

// Run 2 failed and has no evidence row, so its reader answers with an empty optional rather than
// an error.
TEST_F(ResultReadersTest, EvidenceIsReadIntoItsRecordAndWrittenAfresh) {
  add_run(1);
  add_run(2, "failed:Crawl error: timeout");
  // Keys in another order, spaces and line breaks, an unknown key.
  Json shuffled = Json::parse(kEvidenceText);
  Json reordered = Json::object();
  reordered["legacy_note"] = "ignored";
  std::vector<std::string> keys;
  for (const auto& [key, value] : shuffled.items()) keys.push_back(key);
  std::reverse(keys.begin(), keys.end());
  for (const std::string& key : keys) reordered[key] = shuffled[key];
  // The stored text has reversed keys, two-space indentation and the unknown legacy_note key;
  // reading it and writing it again must still give kEvidenceText exactly.
  add_evidence(1, reordered.dump(2));

  const auto evidence = get_run_evidence(*db_, auth_, 1);
  ASSERT_TRUE(evidence.ok() && *evidence) << (evidence.ok() ? "no evidence" : evidence.error().display_text());
  EXPECT_EQ(audit::run_evidence_json(**evidence).dump(), kEvidenceText);

  const auto none = get_run_evidence(*db_, auth_, 2);
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
}

TEST_F(ResultReadersTest, UnreadableEvidenceFailsWithTheReadersMessageEveryTime) {
  add_run(1);
  const std::string texts[] = {
      "",
      "not json",
      R"({"run_id":1})",
      std::string(kEvidenceText).replace(std::string(kEvidenceText).find("100,\"canonical"), 3, "256"),
  };
  for (const std::string& text : texts) {
    sql("DELETE FROM run_evidence");
    add_evidence(1, text);
    const std::string reader_message = audit::read_run_evidence(text).error().text();
    // Two calls per text show that the failure repeats with the same message, which comes from
    // read_run_evidence wrapped as a database error.
    for (int call = 0; call < 2; ++call) {
      const auto evidence = get_run_evidence(*db_, auth_, 1);
      ASSERT_FALSE(evidence.ok()) << text;
      EXPECT_EQ(evidence.error(), AppError::database(reader_message)) << text;
    }
    // The failed reads leave the stored text exactly as written.
    EXPECT_EQ(test_support::query_cell(*db_, "SELECT summary FROM run_evidence"), text);
  }
  // A blob in place of text also fails with the Database kind.
  sql("UPDATE run_evidence SET summary = x'7b7d'");
  EXPECT_EQ(get_run_evidence(*db_, auth_, 1).error().kind(), ErrorKind::Database);
}

// Audits started through start_audit, as the page starts them, against a scripted site: every
// reader tells the same story about the rows that the audit's own storage wrote.
class AuditedRunsTest : public ResultReadersTest {
 protected:
  // Starts the audit as the page does, then polls every 2 ms until no background task runs or 30
  // seconds pass. It returns the new run id, or 0 if the start failed, in which case the EXPECT
  // has already recorded the failure.
  std::int64_t audit_page(const std::string& path, const audit::AuditMode& mode = {}) {
    const auto run =
        start_audit(*db_, auth_, tasks_, live_, options_, StartAuditRequest{site_.url(path), mode, true});
    EXPECT_TRUE(run.ok()) << (run.ok() ? "" : run.error().display_text());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (tasks_.running() > 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(tasks_.running(), 0u) << "the audit did not end in time";
    return run.value_or(0);
  }

  // Stops and joins the background tasks before the fixture's members are destroyed.
  void TearDown() override { tasks_.stop_and_join(); }

  test_support::ScriptedHttpServer site_;
  audit::AuditOptions options_;
  LiveRuns live_;
  // Declared last, so it is destroyed first among these members, after TearDown has already joined
  // it.
  BackgroundTasks tasks_;
};

// The page links /about twice, so the test expects 2 internal links but only 1 unique one. With a
// single page, the page's own findings are the run's findings. The summary is built from the
// page's own values, so the attention count follows its score and Critical findings.
TEST_F(AuditedRunsTest, EveryReaderAgreesOnWhatASinglePageAuditStored) {
  site_.on("/bakery", test_support::ScriptedResponse::html(
                          "<html><head><title>Bakery</title></head><body><h1>Bread</h1>"
                          "<a href=\"/about\">About</a><a href=\"/about\">About us</a></body></html>"));
  const std::int64_t first = audit_page("/bakery");
  ASSERT_EQ(test_support::query_cell(*db_, "SELECT status FROM runs WHERE id = " + std::to_string(first)), "done");

  const auto pages = get_run_pages(*db_, auth_, first);
  ASSERT_TRUE(pages.ok());
  ASSERT_EQ(pages->pages.size(), 1u);
  const PageRow& page = pages->pages[0];
  EXPECT_EQ(page.url, site_.url("/bakery"));
  EXPECT_EQ(page.status_code, 200);
  EXPECT_EQ(page.internal_authority, 100);
  EXPECT_EQ(page.internal_links, 2u);
  EXPECT_EQ(page.unique_internal_links, 1u);
  ASSERT_TRUE(page.scores && page.breakdown);
  EXPECT_TRUE(page.scores->local.has_value());  // the run applies the local checks
  EXPECT_EQ(pages->summary, (PagesSummary{.total_pages = 1,
                                          .scored_pages = 1,
                                          .unavailable_pages = 0,
                                          .pages_needing_attention = page.critical_findings > 0 || page.scores->overall < 60,
                                          .median_overall = page.scores->overall,
                                          .strongest_page_id = page.id,
                                          .weakest_page_id = page.id,
                                          .requires_rerun = false}));

  const auto findings = get_findings(*db_, auth_, first);
  ASSERT_TRUE(findings.ok());
  ASSERT_FALSE(findings->empty());
  EXPECT_EQ(page.finding_count, findings->size());
  EXPECT_EQ(page.critical_findings,
            std::count_if(findings->begin(), findings->end(),
                          [](const StoredFinding& f) { return f.severity == audit::FindingSeverity::Critical; }));
  // With one page, the findings of that page equal all the run's findings, in the same order.
  EXPECT_EQ(*get_page_findings(*db_, auth_, first, page.id), *findings);
  for (const StoredFinding& finding : *findings) EXPECT_EQ(finding.page_url, page.url);

  const auto evidence = get_run_evidence(*db_, auth_, first);
  ASSERT_TRUE(evidence.ok() && *evidence);
  EXPECT_EQ((*evidence)->run_id, first);
  EXPECT_EQ((*evidence)->pages_crawled, 1u);

  // The first run has nothing before it; a second audit of the page compares with the first.
  EXPECT_FALSE(get_run_comparison(*db_, auth_, first)->has_value());
  const std::int64_t second = audit_page("/bakery");
  const auto comparison = get_run_comparison(*db_, auth_, second);
  ASSERT_TRUE(comparison.ok() && *comparison);
  EXPECT_EQ(Json(**comparison).at("score_delta").dump(),
            R"({"seo":0,"local":0,"generative":0,"aeo":0,"overall":0})");
  EXPECT_EQ((*comparison)->baseline_run_id, first);
  EXPECT_EQ((*comparison)->pages_delta, 0);
  EXPECT_TRUE((*comparison)->new_findings.empty());
  EXPECT_TRUE((*comparison)->resolved_findings.empty());
}

// A 404 page is stored with its status, a fetch error and no scores, and counts as unavailable.
// The run ends without evidence and without a comparison.
TEST_F(AuditedRunsTest, APageThatCouldNotBeAuditedIsListedWithoutScores) {
  test_support::ScriptedResponse gone = test_support::ScriptedResponse::html("<title>Not here</title>");
  gone.status = 404;
  gone.reason = "Not Found";
  site_.on("/gone", gone);
  const std::int64_t run = audit_page("/gone");
  const auto pages = get_run_pages(*db_, auth_, run);
  ASSERT_TRUE(pages.ok());
  ASSERT_EQ(pages->pages.size(), 1u);
  EXPECT_EQ(pages->pages[0].status_code, 404);
  EXPECT_EQ(pages->pages[0].fetch_error, "HTTP request failed with status 404.");
  EXPECT_FALSE(pages->pages[0].scores.has_value());
  EXPECT_EQ(pages->summary.unavailable_pages, 1u);
  EXPECT_FALSE(pages->summary.requires_rerun);  // the run failed, it is not done
  EXPECT_FALSE(get_run_evidence(*db_, auth_, run)->has_value());
  EXPECT_FALSE(get_run_comparison(*db_, auth_, run)->has_value());
}

// A site crawl of account A: / links /about, /contact, /private (refused by robots.txt) and /gone
// (a 404); the sitemap lists /, /about and /contact.
class SiteCrawlReadersTest : public AuditedRunsTest {
 protected:
  // Stores settings with a rate of 20 requests per second, the fastest rate. It then scripts
  // robots.txt, which refuses /private and names the sitemap, and the sitemap itself before the
  // pages.
  void SetUp() override {
    AuditedRunsTest::SetUp();
    // The fastest rate keeps the real pauses between batches short.
    settings::Settings fast;
    fast.crawl.rate_limit_rps = 20.0F;
    ASSERT_TRUE(test_support::run_sql(*db_, "INSERT INTO settings (key, value) VALUES ('app_settings', ?1)",
                                      settings::settings_json(fast)));
    site_.on("/robots.txt", test_support::ScriptedResponse::with_type(
                                "text/plain", "User-agent: *\nDisallow: /private\nSitemap: /sitemap.xml\n"));
    site_.on("/sitemap.xml", test_support::ScriptedResponse::with_type(
                                 "application/xml", "<urlset><url><loc>/</loc></url><url><loc>/about</loc></url>"
                                                    "<url><loc>/contact</loc></url></urlset>"));
    site_.on("/", page("Home", {"/about", "/contact", "/private", "/gone"}));
    site_.on("/about", page("About us", {"/", "/contact"}));
    site_.on("/contact", page("Contact", {"/"}));
    test_support::ScriptedResponse gone = test_support::ScriptedResponse::html("<h1>Gone</h1>");
    gone.status = 404;
    site_.on("/gone", gone);
  }

  // Builds a small HTML page with a lang attribute, a title, a matching h1, one paragraph and one
  // anchor per link, each anchor's text being its href.
  static test_support::ScriptedResponse page(const std::string& title, std::initializer_list<std::string> links) {
    std::string html = "<!doctype html><html lang=\"en\"><head><title>" + title + "</title></head><body><h1>" + title +
                       "</h1><p>Fresh bread and cakes for " + title + ", baked every morning.</p>";
    for (const std::string& link : links) html += "<a href=\"" + link + "\">" + link + "</a>";
    return test_support::ScriptedResponse::html(html + "</body></html>");
  }

  const audit::AuditMode site_mode_{audit::AuditMode::SiteCrawl{20}};
};

// Pages come back in URL byte order, so /private is last even though the root links it third. Of
// the five rows, the 404 page and the robots-refused page are unavailable and unscored, which
// leaves three scored pages. One PAGE_FETCH_FAILED finding is stored for each of the two.
TEST_F(SiteCrawlReadersTest, EveryReaderAgreesOnWhatASiteCrawlStored) {
  sign_in("account-a");
  const std::int64_t first = audit_page("/", site_mode_);
  ASSERT_EQ(test_support::query_cell(*db_, "SELECT status FROM runs WHERE id = " + std::to_string(first)), "done");

  const auto pages = get_run_pages(*db_, auth_, first);
  ASSERT_TRUE(pages.ok()) << pages.error().display_text();
  std::vector<std::string> urls;
  for (const PageRow& page : pages->pages) urls.push_back(page.url);
  EXPECT_EQ(urls, (std::vector<std::string>{site_.url("/"), site_.url("/about"), site_.url("/contact"),
                                            site_.url("/gone"), site_.url("/private")}));
  const PageRow& root = pages->pages[0];
  const PageRow& refused = pages->pages[4];
  EXPECT_EQ(root.internal_authority, 100);
  EXPECT_EQ(root.internal_links, 4u);
  EXPECT_TRUE(root.scores.has_value());
  EXPECT_FALSE(refused.status_code.has_value());
  EXPECT_EQ(refused.fetch_error, "Disallowed by robots.txt.");
  EXPECT_FALSE(refused.scores.has_value());
  EXPECT_EQ(pages->pages[3].status_code, 404);
  EXPECT_EQ(pages->summary.total_pages, 5u);
  EXPECT_EQ(pages->summary.scored_pages, 3u);
  EXPECT_EQ(pages->summary.unavailable_pages, 2u);
  EXPECT_FALSE(pages->summary.requires_rerun);

  // Every finding has its page here, the site findings the root page's; the counts agree.
  const auto findings = get_findings(*db_, auth_, first);
  ASSERT_TRUE(findings.ok());
  std::size_t counted = 0;
  for (const PageRow& page : pages->pages) {
    // Summing the per-page counts must give the size of the run's whole finding list, so no
    // finding is stored without a page.
    counted += page.finding_count;
    const auto of_page = get_page_findings(*db_, auth_, first, page.id);
    ASSERT_TRUE(of_page.ok());
    EXPECT_EQ(of_page->size(), page.finding_count) << page.url;
    for (const StoredFinding& finding : *of_page) EXPECT_EQ(finding.page_url, page.url);
  }
  EXPECT_EQ(findings->size(), counted);
  const auto fetch_failed = std::count_if(findings->begin(), findings->end(), [](const StoredFinding& finding) {
    return finding.code == "PAGE_FETCH_FAILED";
  });
  EXPECT_EQ(fetch_failed, 2);
  // Critical findings first (the stored texts are the variant names here).
  EXPECT_TRUE(std::is_sorted(findings->begin(), findings->end(), [](const StoredFinding& a, const StoredFinding& b) {
    return a.severity == audit::FindingSeverity::Critical && b.severity != audit::FindingSeverity::Critical;
  }));

  const auto evidence = get_run_evidence(*db_, auth_, first);
  ASSERT_TRUE(evidence.ok() && *evidence);
  EXPECT_EQ((*evidence)->pages_crawled, 5u);
  EXPECT_EQ((*evidence)->pages_failed, 2u);
  EXPECT_TRUE((*evidence)->sitemap_found);

  // A second crawl of the unchanged site compares with the first: nothing moved.
  const std::int64_t second = audit_page("/", site_mode_);
  const auto comparison = get_run_comparison(*db_, auth_, second);
  ASSERT_TRUE(comparison.ok() && *comparison);
  EXPECT_EQ((*comparison)->baseline_run_id, first);
  EXPECT_EQ(Json(**comparison).at("score_delta").at("overall"), 0);
  EXPECT_EQ((*comparison)->pages_delta, 0);
  EXPECT_TRUE((*comparison)->new_findings.empty() && (*comparison)->resolved_findings.empty());

  // The crawls are A's: refused to anybody else by every reader.
  for (const std::optional<std::string>& other : {std::optional<std::string>("account-b"), std::optional<std::string>()}) {
    sign_in(other);
    for (const auto& [name, read] : readers()) {
      const Status<> status = read(second);
      ASSERT_FALSE(status.ok()) << name;
      EXPECT_EQ(status.error().kind(), ErrorKind::Forbidden) << name;
    }
  }
}

}  // namespace
}  // namespace zelqor::runs

#include "audit/site_analysis.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "audit/page_findings.hpp"
#include "audit/page_scoring.hpp"
#include "audit/run_score_aggregation.hpp"
#include "audit/site_fixtures.hpp"
#include "crawler/url_limit.hpp"

namespace zelqor::audit {
namespace {

using testing::analysed_page;
using testing::distinct_words;
using testing::failed_page;
using testing::site_url;

std::vector<std::string> codes(const std::vector<Finding>& findings) {
  std::vector<std::string> out;
  for (const Finding& finding : findings) out.push_back(finding.code);
  return out;
}

// The codes of the findings the page rules give the record on their own.
std::vector<std::string> page_rule_codes(const crawler::CrawledPage& record, bool local_applies) {
  return codes(page_findings(PageFindingInput{*record.parsed, *record.status_code, *record.final_url,
                                              record.requested_url, *record.html_bytes, *record.response_ms,
                                              record.content_type, record.link_header, record.x_robots_tag,
                                              local_applies}));
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The analysis of `pages` as the crawl hands them over, each body text summed up and dropped;
// `crawl` holds the sitemap and budget facts. The tests judge the result against `pages` whole.
SiteAnalysis analyse(const std::vector<crawler::CrawledPage>& pages, SiteCrawlResult crawl,
                     bool local_applicable = false) {
  for (const crawler::CrawledPage& page : pages) crawl.pages.emplace_back(page);
  return analyze_site(7, site_url("/"), crawl, settings::ScoringWeights{}, local_applicable);
}

ScoreBreakdown breakdown_of(const crawler::CrawledPage& record, bool local_applicable) {
  ScoreBreakdown b = score_page(PageContext{record.content_type, record.x_robots_tag, *record.response_ms,
                                            *record.html_bytes, *record.parsed, *record.status_code, true, false});
  if (!local_applicable) {
    b.local_nap.reset();
    b.local_schema.reset();
    b.local_relevance.reset();
  }
  return b;
}

// A site on which every site condition but the missing sitemap holds:
//   /          links /a and /b, declares /gone (a 404) as canonical: a conflict
//   /a, /b     share a title (case and a trailing blank apart) and their text (case and
//              punctuation apart); /b declares another site as canonical: a conflict
//   /orphan    nothing links to it; it and /a name /a as canonical: one cluster
//   /private   refused by robots.txt;  /gone  an HTML 404
struct TestSite {
  std::vector<crawler::CrawledPage> pages;
  SiteCrawlResult crawl;
};

TestSite troubled_site() {
  const std::string text = distinct_words(150, "alpha");
  std::string shouted = "-- ";
  for (char c : text) shouted += c == ' ' ? std::string("; ") : std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  SiteCrawlResult crawl;
  std::vector<crawler::CrawledPage> pages;
  pages.push_back(analysed_page("/", "Home", {"/a", "/b", "/private", "/gone"}, distinct_words(150, "home")));
  pages[0].parsed->canonical_href = "/gone";
  pages.push_back(analysed_page("/a", "Shared Title ", {"/"}, text, 1));
  pages[1].parsed->canonical_href = "https://site.example/a";
  pages.push_back(analysed_page("/b", "shared title", {}, shouted, 1));
  pages[2].link_header = "<https://other.example/b>; rel=\"canonical\"";
  pages.push_back(analysed_page("/orphan", "Orphan", {}, distinct_words(150, "orphan")));
  pages[3].parsed->canonical_href = "/a";
  pages[3].in_sitemap = true;
  pages.push_back(failed_page("/private", "Disallowed by robots.txt."));
  pages.push_back(failed_page("/gone", std::nullopt, 404));
  crawl.sitemap_url_set = {site_url("/").href(), site_url("/orphan").href(), site_url("/elsewhere").href()};
  crawl.sitemap_found = true;
  crawl.sitemap_robots_declared = true;
  crawl.sitemap_limited = true;
  crawl.crawl_budget_reached = true;
  return TestSite{std::move(pages), std::move(crawl)};
}

TEST(AnalyzeSite, ASiteWithEveryProblemGetsEverySiteFindingOnItsRootPage) {
  const auto [pages, crawl] = troubled_site();
  const SiteAnalysis analysis = analyse(pages, crawl);
  ASSERT_EQ(analysis.findings.size(), 6u);

  EXPECT_EQ(codes(analysis.findings[0]),
            concat(page_rule_codes(pages[0], false),
                   {"SITEMAP_COVERAGE_GAP", "SITEMAP_SCAN_LIMIT_REACHED", "CANONICAL_CONFLICTS", "DUPLICATE_TITLES",
                    "DUPLICATE_CONTENT", "ORPHAN_PAGES", "CRAWL_BUDGET_REACHED"}));
  for (std::size_t m = 1; m < 4; ++m) EXPECT_EQ(codes(analysis.findings[m]), page_rule_codes(pages[m], false));
  EXPECT_EQ(codes(analysis.findings[4]), std::vector<std::string>{"PAGE_FETCH_FAILED"});
  EXPECT_EQ(analysis.findings[4][0].detail, "Disallowed by robots.txt.");
  EXPECT_EQ(codes(analysis.findings[5]), std::vector<std::string>{"PAGE_FETCH_FAILED"});
  EXPECT_EQ(analysis.findings[5][0].detail, "No parseable HTML response was available.");

  const std::vector<Finding>& root = analysis.findings[0];
  const auto site = [&](std::string_view code) {
    for (const Finding& f : root) {
      if (f.code == code) return f.evidence.value_or("");
    }
    return std::string("<none>");
  };
  // 2 of the 4 indexable pages are in the sitemap; the missing ones are listed in page order.
  EXPECT_EQ(site("SITEMAP_COVERAGE_GAP"),
            "3 sitemap URLs discovered; 4 indexable pages crawled\n\nIndexable URLs absent from the sitemap:\n"
            "https://site.example/a\nhttps://site.example/b");
  EXPECT_EQ(site("CANONICAL_CONFLICTS"),
            "Canonical conflicts: 2\n\nAffected pages:\nhttps://site.example/\nhttps://site.example/b");
  EXPECT_EQ(site("DUPLICATE_TITLES"),
            "Duplicate title groups: 1\n\nExamples:\n\u201cshared title\u201d\nhttps://site.example/a\n"
            "https://site.example/b");
  EXPECT_EQ(site("DUPLICATE_CONTENT"),
            "Duplicate content groups: 1\n\nExample groups:\nhttps://site.example/a\nhttps://site.example/b");
  EXPECT_EQ(site("ORPHAN_PAGES"), "Orphan pages: 1\n\nAffected pages:\nhttps://site.example/orphan");
  EXPECT_EQ(site("CRAWL_BUDGET_REACHED"), "Pages inspected: 6");

  const RunEvidence& e = analysis.evidence;
  EXPECT_EQ(e.run_id, 7);
  EXPECT_EQ(e.pages_crawled, 6u);
  EXPECT_EQ(e.pages_failed, 2u);
  EXPECT_EQ(e.indexable_pages, 4u);
  EXPECT_EQ(e.max_depth, 1u);
  EXPECT_EQ(e.average_response_ms, (4 * 100 + 50) / 5u);
  EXPECT_EQ(e.sitemap_urls, 3u);
  EXPECT_EQ(e.sitemap_coverage_percent, 50);
  EXPECT_EQ(e.canonical_coverage_percent, 100);
  EXPECT_EQ(e.canonical_clusters, 1u);
  EXPECT_EQ(e.canonical_conflicts, 2u);
  EXPECT_EQ(e.duplicate_title_groups, 1u);
  EXPECT_EQ(e.duplicate_content_groups, 1u);
  EXPECT_EQ(e.orphan_pages, 1u);
  EXPECT_TRUE(e.sitemap_found && e.sitemap_robots_declared && e.sitemap_limited && e.crawl_budget_reached);
  ASSERT_EQ(e.top_authority_pages.size(), 4u);
  EXPECT_EQ(e.top_authority_pages[0].url, site_url("/").href());
  EXPECT_EQ(e.top_authority_pages[0].authority, 100);

  // Breakdowns for the analysed pages only; run scores from them, less 3 + 8 duplicate points.
  std::vector<ScoreBreakdown> analysed;
  for (std::size_t m = 0; m < 6; ++m) {
    EXPECT_EQ(analysis.breakdowns[m].has_value(), m < 4);
    if (m < 4) {
      EXPECT_EQ(analysis.breakdowns[m], breakdown_of(pages[m], false));
      analysed.push_back(*analysis.breakdowns[m]);
    }
  }
  EXPECT_EQ(analysis.scores, aggregate_run_scores(analysed, settings::ScoringWeights{}, false, 1, 1));
  EXPECT_EQ(analysis.authority.size(), 6u);
  EXPECT_EQ(analysis.authority[4], 0);
}

TEST(AnalyzeSite, WithoutASitemapOnlyTheMissingSitemapIsReported) {
  SiteCrawlResult crawl;
  std::vector<crawler::CrawledPage> pages;
  pages.push_back(analysed_page("/", "Home", {"/a"}, distinct_words(10, "h")));
  pages.push_back(analysed_page("/a", "A", {"/"}, distinct_words(10, "a"), 1));
  const SiteAnalysis analysis = analyse(pages, crawl);
  EXPECT_EQ(codes(analysis.findings[0]), concat(page_rule_codes(pages[0], false), {"SITEMAP_MISSING"}));
  EXPECT_EQ(codes(analysis.findings[1]), page_rule_codes(pages[1], false));
  EXPECT_EQ(analysis.evidence.sitemap_coverage_percent, 0);
  EXPECT_EQ(analysis.evidence.orphan_pages, 0u);
}

TEST(AnalyzeSite, CoverageIsRoundedFromTheExactShare) {
  // 8 of 9 indexable pages listed is 88.9 %, reported as 89 and still a gap; 9 of 10 is 90.
  for (const auto& [page_count, listed, percent, gap] : std::vector<std::tuple<int, int, int, bool>>{
           {9, 8, 89, true}, {10, 9, 90, false}, {3, 2, 67, true}, {1, 0, 0, false}}) {
    SCOPED_TRACE(::testing::Message() << listed << " of " << page_count);
    SiteCrawlResult crawl;
    std::vector<crawler::CrawledPage> pages;
    crawl.sitemap_found = true;
    for (int i = 0; i < page_count; ++i) {
      const std::string path = i == 0 ? "/" : "/p" + std::to_string(i);
      pages.push_back(analysed_page(path, "Page " + std::to_string(i), {"/"}));
      if (i < listed) crawl.sitemap_url_set.insert(site_url(path).href());
    }
    const SiteAnalysis analysis = analyse(pages, crawl);
    EXPECT_EQ(analysis.evidence.sitemap_coverage_percent, percent);
    const std::vector<std::string> root = codes(analysis.findings[0]);
    EXPECT_EQ(std::count(root.begin(), root.end(), "SITEMAP_COVERAGE_GAP"), gap ? 1 : 0);
  }
}

TEST(AnalyzeSite, ARootThatRedirectsLeavesTheSiteFindingsOnTheFirstRecord) {
  SiteCrawlResult crawl;
  std::vector<crawler::CrawledPage> pages;
  pages.push_back(analysed_page("/en/", "Welcome", {"/en/about"}));
  pages[0].requested_url = site_url("/");
  pages.push_back(analysed_page("/en/about", "About", {}, "", 1));
  const SiteAnalysis analysis = analyse(pages, crawl);
  // The root page is missing, so the first record is no exception among the orphans.
  EXPECT_EQ(analysis.evidence.orphan_pages, 1u);
  const std::vector<std::string> first = codes(analysis.findings[0]);
  EXPECT_EQ(first, concat(page_rule_codes(pages[0], false), {"SITEMAP_MISSING", "ORPHAN_PAGES"}));
  EXPECT_EQ(analysis.findings[0].back().evidence, "Orphan pages: 1\n\nAffected pages:\nhttps://site.example/en/");
}

TEST(AnalyzeSite, WhenEveryRecordFailedAllScoresAndAuthoritiesAreZero) {
  SiteCrawlResult crawl;
  std::vector<crawler::CrawledPage> pages;
  pages.push_back(failed_page("/", "Request timed out after 30 seconds."));
  pages.push_back(failed_page("/a", std::nullopt, 500));
  const SiteAnalysis analysis = analyse(pages, crawl, /*local_applicable=*/true);
  EXPECT_EQ(codes(analysis.findings[0]), (std::vector<std::string>{"PAGE_FETCH_FAILED", "SITEMAP_MISSING"}));
  EXPECT_EQ(codes(analysis.findings[1]), (std::vector<std::string>{"PAGE_FETCH_FAILED"}));
  EXPECT_EQ(analysis.authority, (std::vector<std::uint8_t>{0, 0}));
  EXPECT_EQ(analysis.breakdowns, (std::vector<std::optional<ScoreBreakdown>>{std::nullopt, std::nullopt}));
  EXPECT_EQ(analysis.scores, (PageScores{.seo = 0, .local = 0, .generative = 0, .aeo = 0, .overall = 0}));
  EXPECT_EQ(analysis.evidence.pages_failed, 2u);
  EXPECT_EQ(analysis.evidence.average_response_ms, 50u);
  EXPECT_TRUE(analysis.evidence.top_authority_pages.empty());

  const SiteAnalysis empty = analyse({}, {});
  EXPECT_TRUE(empty.findings.empty());
  EXPECT_TRUE(empty.authority.empty());
}

// A redirect /about → /about/ and a link to /about/ fetch one page twice. The second record is a
// repeat visit: it is not a duplicate of the first, not an orphan, not counted twice in the
// coverage and not weighed twice in the run's means.
TEST(AnalyzeSite, ARepeatVisitOfOnePageCostsTheSiteNothing) {
  const std::string about_text = distinct_words(150, "about");
  SiteCrawlResult crawl;
  std::vector<crawler::CrawledPage> pages;
  crawl.sitemap_found = true;
  crawl.sitemap_url_set = {site_url("/").href(), site_url("/about/").href()};
  pages.push_back(analysed_page("/", "Home", {"/about"}, distinct_words(150, "home")));
  pages.push_back(analysed_page("/about/", "About", {"/", "/about/"}, about_text, 1));
  pages[1].requested_url = site_url("/about");
  pages.push_back(analysed_page("/about/", "About", {"/", "/about/"}, about_text, 2));
  pages[2].parsed->h1 = {"Different facts, same page"};

  const SiteAnalysis analysis = analyse(pages, crawl);
  EXPECT_EQ(analysis.evidence.duplicate_title_groups, 0u);
  EXPECT_EQ(analysis.evidence.duplicate_content_groups, 0u);
  EXPECT_EQ(analysis.evidence.orphan_pages, 0u);
  EXPECT_EQ(analysis.evidence.indexable_pages, 2u);
  EXPECT_EQ(analysis.evidence.sitemap_coverage_percent, 100);
  EXPECT_EQ(analysis.evidence.pages_crawled, 3u);
  EXPECT_EQ(analysis.scores, aggregate_run_scores({*analysis.breakdowns[0], *analysis.breakdowns[1]},
                                                  settings::ScoringWeights{}, false, 0, 0));
  // The repeat keeps its own breakdown and findings.
  EXPECT_EQ(analysis.breakdowns[2], breakdown_of(pages[2], false));
  EXPECT_EQ(codes(analysis.findings[2]), page_rule_codes(pages[2], false));
  EXPECT_EQ(codes(analysis.findings[0]), page_rule_codes(pages[0], false));
}

TEST(AnalyzeSite, CanonicalsAreConflictsOnlyWhenTheyCannotBeTrusted) {
  struct Case {
    const char* name;
    std::optional<std::string> canonical;
    std::uint32_t conflicts;
    std::uint32_t clusters;
  };
  // A canonical on the site whose URL is `bytes` long, on no crawled page.
  const auto canonical_of_length = [](std::size_t bytes) {
    return std::string(testing::kSiteRoot) + std::string(bytes - testing::kSiteRoot.size(), 'c');
  };
  // Every page of the site names the same canonical.
  const std::vector<Case> cases = {
      {"another site", "https://other.example/x", 2, 0},
      {"one that does not resolve", "https://exa mple.com/", 2, 0},
      {"one at the URL limit is an uncrawled page", canonical_of_length(crawler::kMaxCrawlUrlBytes), 0, 1},
      {"one past the URL limit is taken as not resolving", canonical_of_length(crawler::kMaxCrawlUrlBytes + 1), 2, 0},
      {"a crawled 404", "/gone", 2, 1},
      {"a robots-refused record has no status", "/private", 0, 1},
      {"a refused file extension is neither", "/brochure.pdf", 0, 0},
      {"an empty canonical resolves to the page itself", "", 0, 0},
      {"none at all", std::nullopt, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SiteCrawlResult crawl;
    std::vector<crawler::CrawledPage> pages;
    pages.push_back(analysed_page("/", "Home", {"/a"}));
    pages.push_back(analysed_page("/a", "A", {"/"}));
    for (auto& page : pages) page.parsed->canonical_href = c.canonical;
    pages.push_back(failed_page("/gone", std::nullopt, 404));
    pages.push_back(failed_page("/private", "Disallowed by robots.txt."));
    const SiteAnalysis analysis = analyse(pages, crawl);
    EXPECT_EQ(analysis.evidence.canonical_conflicts, c.conflicts);
    EXPECT_EQ(analysis.evidence.canonical_clusters, c.clusters);
    EXPECT_EQ(analysis.evidence.canonical_coverage_percent, c.canonical ? 100 : 0);
  }
}

TEST(AnalyzeSite, TitlesGroupIgnoringAsciiCaseAndSurroundingSpaceOnly) {
  SiteCrawlResult crawl;
  std::vector<crawler::CrawledPage> pages;
  pages.push_back(analysed_page("/", "\u00c9t\u00e9 Menu ", {"/a", "/b", "/c", "/d"}));
  pages.push_back(analysed_page("/a", "\u00c9t\u00e9 menu", {"/"}));
  pages.push_back(analysed_page("/b", "\u00e9t\u00e9 menu", {"/"}));  // non-ASCII case differs
  pages.push_back(analysed_page("/c", "  ", {"/"}));                      // blank titles never group
  pages.push_back(analysed_page("/d", "", {"/"}));
  pages[4].x_robots_tag = "noindex";
  pages.push_back(analysed_page("/e", "\u00e9t\u00e9 menu", {"/"}));
  pages[5].x_robots_tag = "NOINDEX";  // not indexable: left out
  const SiteAnalysis analysis = analyse(pages, crawl);
  EXPECT_EQ(analysis.evidence.duplicate_title_groups, 1u);
  EXPECT_EQ(analysis.evidence.indexable_pages, 4u);
}

// Twenty-six pages recorded in the reverse of their byte order (/p24 first): every page an orphan
// but the root, every one with an off-site canonical, none but the root in the sitemap, and the
// pages paired by title. The counts stay whole while each list keeps its own order and length.
TEST(AnalyzeSite, ExampleListsKeepTheirOrderAndLength) {
  const auto path_of = [](int i) { return fmt::format("/p{:02}", i); };
  const auto url_of = [&](int i) { return site_url(path_of(i)).href(); };
  SiteCrawlResult crawl;
  crawl.sitemap_found = true;
  crawl.sitemap_url_set = {site_url("/").href()};
  std::vector<crawler::CrawledPage> pages;
  pages.push_back(analysed_page("/", "Home", {}));
  for (int i = 24; i >= 0; --i) pages.push_back(analysed_page(path_of(i), fmt::format("Topic {:02}", i / 2), {}));
  for (auto& page : pages) page.parsed->canonical_href = "https://other.example/";

  const SiteAnalysis analysis = analyse(pages, crawl);
  const auto evidence_of = [&](std::string_view code) {
    for (const Finding& f : analysis.findings[0]) {
      if (f.code == code) return f.evidence.value_or("");
    }
    return std::string("<none>");
  };
  const auto lines = [](const std::vector<std::string>& items) { return fmt::format("{}", fmt::join(items, "\n")); };

  std::vector<std::string> orphans;  // byte order, first 20 of 25
  for (int i = 0; i < 20; ++i) orphans.push_back(url_of(i));
  EXPECT_EQ(evidence_of("ORPHAN_PAGES"), "Orphan pages: 25\n\nAffected pages:\n" + lines(orphans));

  std::vector<std::string> missing;  // page order, first 20 of 25
  for (int i = 24; i > 4; --i) missing.push_back(url_of(i));
  EXPECT_EQ(evidence_of("SITEMAP_COVERAGE_GAP"),
            "1 sitemap URLs discovered; 26 indexable pages crawled\n\nIndexable URLs absent from the sitemap:\n" +
                lines(missing));

  std::vector<std::string> conflicts = {site_url("/").href()};  // byte order, first 20 of 26
  for (int i = 0; i < 19; ++i) conflicts.push_back(url_of(i));
  EXPECT_EQ(evidence_of("CANONICAL_CONFLICTS"), "Canonical conflicts: 26\n\nAffected pages:\n" + lines(conflicts));

  std::vector<std::string> titles;  // 12 groups, each in page order; the first 10 in byte order
  for (int k = 0; k < 10; ++k) {
    titles.push_back(fmt::format("\u201ctopic {:02}\u201d\n{}\n{}", k, url_of(2 * k + 1), url_of(2 * k)));
  }
  EXPECT_EQ(evidence_of("DUPLICATE_TITLES"), "Duplicate title groups: 12\n\nExamples:\n" + lines(titles));
  EXPECT_EQ(analysis.evidence.sitemap_coverage_percent, 4);  // 1 of 26
}

TEST(AnalyzeSite, LocalScoresAndRulesFollowTheRunAndThePage) {
  SiteCrawlResult crawl;
  std::vector<crawler::CrawledPage> pages;
  pages.push_back(analysed_page("/", "Home", {"/shop"}));
  pages.push_back(analysed_page("/shop", "Shop", {"/"}));
  pages.push_back(analysed_page("/blog", "Blog", {"/"}));
  pages[1].parsed->json_ld = {R"({"@type":"LocalBusiness","name":"Shop"})"};

  const SiteAnalysis local = analyse(pages, crawl, /*local_applicable=*/true);
  for (std::size_t m = 0; m < 3; ++m) {
    EXPECT_EQ(local.breakdowns[m], breakdown_of(pages[m], true));
    EXPECT_TRUE(local.breakdowns[m]->local_nap.has_value());
  }
  // The local rules run on the root page and on pages that declare a local business.
  EXPECT_EQ(codes(local.findings[1]), page_rule_codes(pages[1], true));
  EXPECT_EQ(codes(local.findings[2]), page_rule_codes(pages[2], false));
  EXPECT_NE(page_rule_codes(pages[1], true), page_rule_codes(pages[1], false));
  EXPECT_TRUE(local.scores.local.has_value());

  const SiteAnalysis plain = analyse(pages, crawl, /*local_applicable=*/false);
  for (std::size_t m = 0; m < 3; ++m) EXPECT_FALSE(plain.breakdowns[m]->local_nap.has_value());
  EXPECT_EQ(codes(plain.findings[1]), page_rule_codes(pages[1], false));
  EXPECT_FALSE(plain.scores.local.has_value());
}

}  // namespace
}  // namespace zelqor::audit

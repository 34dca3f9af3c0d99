/*
 * Tests how site-level findings are built. Evidence counts (RunEvidence) and URL lists
 * (SiteCheckLists) go into site_findings, and the tests check which finding codes come out, in
 * what order, and with what text. The helper codes reduces the result to its codes so that one
 * assertion checks both presence and order. troubled_site trips every condition but the missing
 * sitemap at once. The last two tests cover evidence_with_list, which formats a summary with an
 * optional list, and page_fetch_failed, which turns one failed crawl record into a finding.
 */
#include "audit/site_findings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audit/site_fixtures.hpp"

namespace zelqor::audit {
namespace {

// Keeps the emitted order, so comparing against a literal vector checks sequence as well as
// membership.
std::vector<std::string> codes(const std::vector<Finding>& findings) {
  std::vector<std::string> out;
  for (const Finding& finding : findings) out.push_back(finding.code);
  return out;
}

// Evidence of a run in which every site condition holds.
RunEvidence troubled_site() {
  RunEvidence evidence;
  evidence.pages_crawled = 40;
  evidence.indexable_pages = 30;
  // With a sitemap found, the missing-sitemap code is absent from the expected list and the
  // coverage gap is reported instead.
  evidence.sitemap_found = true;
  evidence.sitemap_urls = 12;
  // 40% with 30 indexable pages is under the 90% mark and more than one page, so
  // SITEMAP_COVERAGE_GAP fires (see the threshold cases below).
  evidence.sitemap_coverage_percent = 40;
  evidence.sitemap_limited = true;
  evidence.canonical_conflicts = 2;
  evidence.duplicate_title_groups = 3;
  evidence.duplicate_content_groups = 1;
  // The count is 25 while the test's orphan list holds only 20 URLs; the detail text takes 25 from
  // here and the evidence prints the 20 listed.
  evidence.orphan_pages = 25;
  evidence.crawl_budget_reached = true;
  return evidence;
}

TEST(SiteFindings, EveryConditionGivesItsFindingInTheFixedOrder) {
  SiteCheckLists lists;
  lists.sitemap_missing = {"https://site.example/a", "https://site.example/b"};
  lists.canonical_conflict_urls = {"https://site.example/c"};
  lists.duplicate_title_examples = {"\u201chome\u201d\nhttps://site.example/\nhttps://site.example/index"};
  lists.duplicate_content_examples = {"https://site.example/x\nhttps://site.example/y"};
  // Builds twenty URLs, o0 to o19, which the orphan evidence is expected to begin and end with.
  for (int i = 0; i < 20; ++i) lists.orphan_urls.push_back("https://site.example/o" + std::to_string(i));

  const std::vector<Finding> findings = site_findings(troubled_site(), lists);
  // ASSERT rather than EXPECT, because the checks below index findings[0] to findings[6].
  ASSERT_EQ(codes(findings),
            (std::vector<std::string>{"SITEMAP_COVERAGE_GAP", "SITEMAP_SCAN_LIMIT_REACHED", "CANONICAL_CONFLICTS",
                                      "DUPLICATE_TITLES", "DUPLICATE_CONTENT", "ORPHAN_PAGES",
                                      "CRAWL_BUDGET_REACHED"}));

  // Fields in order: category, severity, code, title, detail, recommendation, evidence. The
  // evidence is the count line, a blank line, the list heading, then one missing URL per line.
  EXPECT_EQ(findings[0], (Finding{FindingCategory::Technical, FindingSeverity::Warning, "SITEMAP_COVERAGE_GAP",
                                  "Indexable pages are missing from the sitemap",
                                  "Only 40% of indexable crawled pages were represented in the discovered sitemap "
                                  "inventory.",
                                  "Reconcile crawled canonical pages with the sitemap. Add missing strategic URLs and "
                                  "remove redirects, errors, duplicates, and non-indexable entries.",
                                  "12 sitemap URLs discovered; 30 indexable pages crawled\n\nIndexable URLs absent "
                                  "from the sitemap:\nhttps://site.example/a\nhttps://site.example/b"}));
  // sitemap_limited gives an Info finding whose evidence repeats sitemap_urls (12).
  EXPECT_EQ(findings[1].evidence, "Sitemap URLs retained for analysis: 12");
  EXPECT_EQ(findings[1].severity, FindingSeverity::Info);
  // Canonical conflicts are the only Critical site finding here; the detail count comes from
  // canonical_conflicts (2), and the URL under it from canonical_conflict_urls.
  EXPECT_EQ(findings[2].severity, FindingSeverity::Critical);
  EXPECT_EQ(findings[2].detail, "2 pages declare malformed, off-site, or unsuccessful canonical destinations.");
  EXPECT_EQ(findings[2].evidence, "Canonical conflicts: 2\n\nAffected pages:\nhttps://site.example/c");
  EXPECT_EQ(findings[3].category, FindingCategory::Seo);
  EXPECT_EQ(findings[3].evidence, "Duplicate title groups: 3\n\nExamples:\n\u201chome\u201d\nhttps://site.example/\n"
                                  "https://site.example/index");
  // The detail wording does not vary with the count, so a count of 1 still reads "1 groups".
  EXPECT_EQ(findings[4].detail, "1 groups of indexable pages have the same normalized visible text.");
  EXPECT_EQ(findings[4].evidence,
            "Duplicate content groups: 1\n\nExample groups:\nhttps://site.example/x\nhttps://site.example/y");
  // The counts are the full ones; the list under them is what the analysis kept.
  EXPECT_EQ(findings[5].detail, "25 crawled pages received no internal links from other pages in the audit graph.");
  // Checked first so that dereferencing the optional evidence below cannot touch an empty value.
  ASSERT_TRUE(findings[5].evidence.has_value());
  EXPECT_TRUE(findings[5].evidence->starts_with("Orphan pages: 25\n\nAffected pages:\nhttps://site.example/o0\n"));
  EXPECT_TRUE(findings[5].evidence->ends_with("\nhttps://site.example/o19"));
  // The evidence reports pages_crawled (40), not indexable_pages.
  EXPECT_EQ(findings[6], (Finding{FindingCategory::Technical, FindingSeverity::Info, "CRAWL_BUDGET_REACHED",
                                  "The configured crawl budget was reached",
                                  "Additional internal or sitemap URLs remained when the bounded audit stopped, so "
                                  "sitewide coverage is incomplete.",
                                  "Increase the page budget for the next audit or narrow crawl traps and duplicate "
                                  "URL variants so important pages fit within the configured boundary.",
                                  "Pages inspected: 40"}));
}

// A missing sitemap gives SITEMAP_MISSING whatever the coverage. With a sitemap, a gap needs both
// coverage under 90 and more than one indexable page.
TEST(SiteFindings, TheSitemapConditionsFollowTheirThresholds) {
  struct Case {
    const char* name;
    bool found;
    std::uint8_t coverage;
    std::uint32_t indexable;
    std::vector<std::string> codes;
  };
  const std::vector<Case> cases = {
      {"no sitemap, whatever the coverage", false, 10, 5, {"SITEMAP_MISSING"}},
      {"89 % is still a gap", true, 89, 9, {"SITEMAP_COVERAGE_GAP"}},
      {"90 % is not", true, 90, 10, {}},
      {"a single indexable page is never a gap", true, 0, 1, {}},
  };
  for (const Case& c : cases) {
    // Labels any failing expectation with the case name, since all cases share one loop.
    SCOPED_TRACE(c.name);
    RunEvidence evidence;
    evidence.sitemap_found = c.found;
    evidence.sitemap_coverage_percent = c.coverage;
    evidence.indexable_pages = c.indexable;
    // Empty lists are enough, because the sitemap conditions read only the evidence counts.
    EXPECT_EQ(codes(site_findings(evidence, {})), c.codes);
  }
  // A default RunEvidence yields exactly one finding, with no evidence attached.
  const std::vector<Finding> missing = site_findings(RunEvidence{}, {});
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].title, "No valid XML sitemap was discovered");
  EXPECT_EQ(missing[0].evidence, std::nullopt);
  // A sitemap found and nothing else wrong: no site finding at all.
  RunEvidence clean;
  clean.sitemap_found = true;
  clean.sitemap_coverage_percent = 100;
  clean.indexable_pages = 3;
  // Full coverage with every other count left at its default produces an empty result.
  EXPECT_TRUE(site_findings(clean, {}).empty());
}

TEST(SiteFindings, EvidenceWithAnEmptyListIsTheSummaryAlone) {
  // An empty list gives back the summary unchanged, with no blank line or heading. Otherwise the
  // result is summary, blank line, label plus colon, then one item per line.
  EXPECT_EQ(evidence_with_list("Orphan pages: 3", "Affected pages", {}), "Orphan pages: 3");
  EXPECT_EQ(evidence_with_list("S", "L", {"a", "b"}), "S\n\nL:\na\nb");
}

TEST(SiteFindings, PageFetchFailedCarriesTheRecordsErrorOrTheFallbackText) {
  // No status is given, so the record has no response. The fetch error becomes the detail, and the
  // evidence is kSiteRoot joined with the path.
  const Finding refused = page_fetch_failed(testing::failed_page("/private", "Disallowed by robots.txt."));
  EXPECT_EQ(refused, (Finding{FindingCategory::Technical, FindingSeverity::Critical, "PAGE_FETCH_FAILED",
                              "Page could not be audited", "Disallowed by robots.txt.",
                              "Restore a public HTML response, remove unintended crawl blocks, and verify the URL "
                              "from a clean network session before rerunning the audit.",
                              "https://site.example/private"}));
  // An HTML error page carries no fetch error of its own.
  EXPECT_EQ(page_fetch_failed(testing::failed_page("/gone", std::nullopt, 404)).detail,
            "No parseable HTML response was available.");
}

}  // namespace
}  // namespace zelqor::audit

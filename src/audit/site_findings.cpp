/*
 * Builds the findings that judge the crawled site as a whole from the run's evidence counts, plus
 * the one finding for a record that could not be audited. Each rule's identity (code, category,
 * severity, title) is a constant here, and make_finding joins it with a detail text, a
 * recommendation and, where given, evidence. site_findings tests each condition in turn and
 * appends its finding, so the output keeps a fixed order and is empty when no condition holds. The
 * example lists come in already cut from the caller and are only passed through.
 */
#include "audit/site_findings.hpp"

#include <fmt/format.h>

namespace zelqor::audit {
namespace {

using enum FindingCategory;
using enum FindingSeverity;

// Coverage at or below this share of indexable pages is a gap.
constexpr std::uint8_t kCoverageGapPercent = 89;

// Critical because the page yields no audit data at all; this identity is only used by
// page_fetch_failed, never by site_findings.
constexpr RuleIdentity kPageFetchFailed{"PAGE_FETCH_FAILED", Technical, Critical, "Page could not be audited"};
// Fires only when no valid sitemap was read, so it and the coverage gap below can never appear
// together.
constexpr RuleIdentity kSitemapMissing{"SITEMAP_MISSING", Technical, Warning, "No valid XML sitemap was discovered"};
// The detail names the rounded coverage share; the evidence adds the raw counts and the URLs
// missing from the sitemap.
constexpr RuleIdentity kSitemapCoverageGap{"SITEMAP_COVERAGE_GAP", Technical, Warning,
                                           "Indexable pages are missing from the sitemap"};
// Info rather than Warning: the sitemap was read, only partly, and the coverage metrics rest on
// what was kept.
constexpr RuleIdentity kSitemapScanLimit{"SITEMAP_SCAN_LIMIT_REACHED", Technical, Info,
                                         "Sitemap inventory exceeded the safety boundary"};
// The detail groups malformed, off-site and unsuccessful canonical targets; the evidence gives
// only their total and the affected pages.
constexpr RuleIdentity kCanonicalConflicts{"CANONICAL_CONFLICTS", Technical, Critical,
                                           "Canonical declarations conflict with crawl evidence"};
// Counted in title groups, not pages, so three pages sharing one title add one to the count.
constexpr RuleIdentity kDuplicateTitles{"DUPLICATE_TITLES", Seo, Warning, "Multiple pages share indistinguishable titles"};
constexpr RuleIdentity kDuplicateContent{"DUPLICATE_CONTENT", Seo, Warning,
                                         "Indexable pages contain duplicate primary content"};
// An orphan here is a crawled page with no internal link from another page of the crawl graph.
constexpr RuleIdentity kOrphanPages{"ORPHAN_PAGES", Seo, Warning, "Pages lack internal authority paths"};
// Info, because it marks incomplete coverage rather than a fault of the site.
constexpr RuleIdentity kCrawlBudgetReached{"CRAWL_BUDGET_REACHED", Technical, Info,
                                           "The configured crawl budget was reached"};

}  // namespace

// When the record carries no fetch error, a generic text stands in as the detail. The evidence is
// the URL as requested, not any redirect target.
Finding page_fetch_failed(const crawler::CrawledPage& record) {
  return make_finding(kPageFetchFailed, record.fetch_error.value_or("No parseable HTML response was available."),
                      "Restore a public HTML response, remove unintended crawl blocks, and verify the URL from a clean "
                      "network session before rerunning the audit.",
                      record.requested_url.href());
}

// Reads only the evidence and the lists; it neither sorts nor trims the lists.
std::vector<Finding> site_findings(const RunEvidence& evidence, const SiteCheckLists& lists) {
  std::vector<Finding> findings;
  // Takes no evidence argument, since there is no inventory to cite.
  if (!evidence.sitemap_found) {
    findings.push_back(make_finding(
        kSitemapMissing,
        "A sitemap gives search systems a maintained inventory of preferred canonical URLs and helps diagnose "
        "discovery gaps.",
        "Publish a valid XML sitemap containing only canonical, indexable 200 URLs. Reference it in robots.txt and "
        "submit it to the relevant webmaster platforms."));
  }
  // Three conditions must all hold. Coverage is read only when a sitemap was found; with 89 the
  // limit, a coverage of 89 fires and 90 does not. A site with a single indexable page never gets
  // this finding, since one missing page would read as 0%.
  if (evidence.sitemap_found && evidence.sitemap_coverage_percent <= kCoverageGapPercent &&
      evidence.indexable_pages > 1) {
    // The coverage is cast to unsigned before formatting so it prints as a number.
    findings.push_back(make_finding(
        kSitemapCoverageGap,
        fmt::format("Only {}% of indexable crawled pages were represented in the discovered sitemap inventory.",
                    static_cast<unsigned>(evidence.sitemap_coverage_percent)),
        "Reconcile crawled canonical pages with the sitemap. Add missing strategic URLs and remove redirects, "
        "errors, duplicates, and non-indexable entries.",
        ListEvidence{fmt::format("{} sitemap URLs discovered; {} indexable pages crawled", evidence.sitemap_urls,
                                 evidence.indexable_pages),
                     "Indexable URLs absent from the sitemap", lists.sitemap_missing}));
  }
  // Independent of sitemap_found, so it can appear alongside the coverage gap.
  if (evidence.sitemap_limited) {
    findings.push_back(make_finding(
        kSitemapScanLimit,
        "The sitemap index contained more documents or URLs than this bounded local audit ingests, so sitemap "
        "metrics use a partial inventory.",
        "Split very large inventories by content type, keep sitemap indexes focused on canonical indexable URLs, "
        "and validate the complete inventory in webmaster tooling.",
        fmt::format("Sitemap URLs retained for analysis: {}", evidence.sitemap_urls)));
  }
  // Any nonzero count fires; the detail and the evidence both repeat the count.
  if (evidence.canonical_conflicts > 0) {
    findings.push_back(make_finding(
        kCanonicalConflicts,
        fmt::format("{} pages declare malformed, off-site, or unsuccessful canonical destinations.",
                    evidence.canonical_conflicts),
        "Use one absolute same-site canonical that resolves directly to the preferred indexable 200 URL. Align "
        "redirects, internal links, and sitemap entries with that destination.",
        ListEvidence{fmt::format("Canonical conflicts: {}", evidence.canonical_conflicts), "Affected pages",
                     lists.canonical_conflict_urls}));
  }
  // The detail states the group count; the examples list holds up to ten entries.
  if (evidence.duplicate_title_groups > 0) {
    findings.push_back(make_finding(
        kDuplicateTitles,
        fmt::format("{} duplicate title groups were found across this crawl.", evidence.duplicate_title_groups),
        "Give each indexable page a distinct title matching its unique intent. Consolidate pages that compete for "
        "the same purpose instead of rewriting titles cosmetically.",
        ListEvidence{fmt::format("Duplicate title groups: {}", evidence.duplicate_title_groups), "Examples",
                     lists.duplicate_title_examples}));
  }
  // Duplicate groups are built from normalised visible text of indexable pages only.
  if (evidence.duplicate_content_groups > 0) {
    findings.push_back(make_finding(
        kDuplicateContent,
        fmt::format("{} groups of indexable pages have the same normalized visible text.",
                    evidence.duplicate_content_groups),
        "Consolidate pages serving the same intent, redirect retired variants, or add substantive page-specific "
        "value. Align canonicals and internal links with the retained version.",
        ListEvidence{fmt::format("Duplicate content groups: {}", evidence.duplicate_content_groups), "Example groups",
                     lists.duplicate_content_examples}));
  }
  // The count may exceed the twenty listed URLs; the evidence label gives the full count.
  if (evidence.orphan_pages > 0) {
    findings.push_back(make_finding(
        kOrphanPages,
        fmt::format("{} crawled pages received no internal links from other pages in the audit graph.",
                    evidence.orphan_pages),
        "Link strategically important orphan pages from relevant hubs, categories, or contextual passages. Remove "
        "obsolete URLs from the sitemap instead of linking them artificially.",
        ListEvidence{fmt::format("Orphan pages: {}", evidence.orphan_pages), "Affected pages", lists.orphan_urls}));
  }
  // The evidence gives the pages inspected, not how many URLs were left in the queue.
  if (evidence.crawl_budget_reached) {
    findings.push_back(make_finding(
        kCrawlBudgetReached,
        "Additional internal or sitemap URLs remained when the bounded audit stopped, so sitewide coverage is "
        "incomplete.",
        "Increase the page budget for the next audit or narrow crawl traps and duplicate URL variants so important "
        "pages fit within the configured boundary.",
        fmt::format("Pages inspected: {}", evidence.pages_crawled)));
  }
  // Empty when every condition fails.
  return findings;
}

}  // namespace zelqor::audit

#include "audit/site_findings.hpp"

#include <fmt/format.h>

namespace zelqor::audit {
namespace {

// Coverage at or below this share of indexable pages is a gap.
constexpr std::uint8_t kCoverageGapPercent = 89;

Finding finding(FindingCategory category, FindingSeverity severity, std::string code, std::string title,
                std::string detail, std::string recommendation, std::optional<std::string> evidence) {
  return Finding{category,          severity,         std::move(code),    std::move(title),
                 std::move(detail), std::move(recommendation), std::move(evidence)};
}

}  // namespace

std::string evidence_with_list(std::string_view summary, std::string_view label, const std::vector<std::string>& list) {
  std::string text(summary);
  if (list.empty()) return text;
  text += "\n\n";
  text += label;
  text += ":\n";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) text += '\n';
    text += list[i];
  }
  return text;
}

Finding page_fetch_failed(const crawler::CrawledPage& record) {
  return finding(FindingCategory::Technical, FindingSeverity::Critical, "PAGE_FETCH_FAILED",
                 "Page could not be audited",
                 record.fetch_error.value_or("No parseable HTML response was available."),
                 "Restore a public HTML response, remove unintended crawl blocks, and verify the URL from a clean "
                 "network session before rerunning the audit.",
                 record.requested_url.href());
}

std::vector<Finding> site_findings(const RunEvidence& evidence, const SiteCheckLists& lists) {
  std::vector<Finding> findings;
  if (!evidence.sitemap_found) {
    findings.push_back(finding(
        FindingCategory::Technical, FindingSeverity::Warning, "SITEMAP_MISSING", "No valid XML sitemap was discovered",
        "A sitemap gives search systems a maintained inventory of preferred canonical URLs and helps diagnose "
        "discovery gaps.",
        "Publish a valid XML sitemap containing only canonical, indexable 200 URLs. Reference it in robots.txt and "
        "submit it to the relevant webmaster platforms.",
        std::nullopt));
  }
  if (evidence.sitemap_found && evidence.sitemap_coverage_percent <= kCoverageGapPercent &&
      evidence.indexable_pages > 1) {
    findings.push_back(finding(
        FindingCategory::Technical, FindingSeverity::Warning, "SITEMAP_COVERAGE_GAP",
        "Indexable pages are missing from the sitemap",
        fmt::format("Only {}% of indexable crawled pages were represented in the discovered sitemap inventory.",
                    static_cast<unsigned>(evidence.sitemap_coverage_percent)),
        "Reconcile crawled canonical pages with the sitemap. Add missing strategic URLs and remove redirects, "
        "errors, duplicates, and non-indexable entries.",
        evidence_with_list(fmt::format("{} sitemap URLs discovered; {} indexable pages crawled", evidence.sitemap_urls,
                                       evidence.indexable_pages),
                           "Indexable URLs absent from the sitemap", lists.sitemap_missing)));
  }
  if (evidence.sitemap_limited) {
    findings.push_back(finding(
        FindingCategory::Technical, FindingSeverity::Info, "SITEMAP_SCAN_LIMIT_REACHED",
        "Sitemap inventory exceeded the safety boundary",
        "The sitemap index contained more documents or URLs than this bounded local audit ingests, so sitemap "
        "metrics use a partial inventory.",
        "Split very large inventories by content type, keep sitemap indexes focused on canonical indexable URLs, "
        "and validate the complete inventory in webmaster tooling.",
        fmt::format("Sitemap URLs retained for analysis: {}", evidence.sitemap_urls)));
  }
  if (evidence.canonical_conflicts > 0) {
    findings.push_back(finding(
        FindingCategory::Technical, FindingSeverity::Critical, "CANONICAL_CONFLICTS",
        "Canonical declarations conflict with crawl evidence",
        fmt::format("{} pages declare malformed, off-site, or unsuccessful canonical destinations.",
                    evidence.canonical_conflicts),
        "Use one absolute same-site canonical that resolves directly to the preferred indexable 200 URL. Align "
        "redirects, internal links, and sitemap entries with that destination.",
        evidence_with_list(fmt::format("Canonical conflicts: {}", evidence.canonical_conflicts), "Affected pages",
                           lists.canonical_conflict_urls)));
  }
  if (evidence.duplicate_title_groups > 0) {
    findings.push_back(finding(
        FindingCategory::Seo, FindingSeverity::Warning, "DUPLICATE_TITLES", "Multiple pages share indistinguishable titles",
        fmt::format("{} duplicate title groups were found across this crawl.", evidence.duplicate_title_groups),
        "Give each indexable page a distinct title matching its unique intent. Consolidate pages that compete for "
        "the same purpose instead of rewriting titles cosmetically.",
        evidence_with_list(fmt::format("Duplicate title groups: {}", evidence.duplicate_title_groups), "Examples",
                           lists.duplicate_title_examples)));
  }
  if (evidence.duplicate_content_groups > 0) {
    findings.push_back(finding(
        FindingCategory::Seo, FindingSeverity::Warning, "DUPLICATE_CONTENT",
        "Indexable pages contain duplicate primary content",
        fmt::format("{} groups of indexable pages have the same normalized visible text.",
                    evidence.duplicate_content_groups),
        "Consolidate pages serving the same intent, redirect retired variants, or add substantive page-specific "
        "value. Align canonicals and internal links with the retained version.",
        evidence_with_list(fmt::format("Duplicate content groups: {}", evidence.duplicate_content_groups),
                           "Example groups", lists.duplicate_content_examples)));
  }
  if (evidence.orphan_pages > 0) {
    findings.push_back(finding(
        FindingCategory::Seo, FindingSeverity::Warning, "ORPHAN_PAGES", "Pages lack internal authority paths",
        fmt::format("{} crawled pages received no internal links from other pages in the audit graph.",
                    evidence.orphan_pages),
        "Link strategically important orphan pages from relevant hubs, categories, or contextual passages. Remove "
        "obsolete URLs from the sitemap instead of linking them artificially.",
        evidence_with_list(fmt::format("Orphan pages: {}", evidence.orphan_pages), "Affected pages",
                           lists.orphan_urls)));
  }
  if (evidence.crawl_budget_reached) {
    findings.push_back(finding(
        FindingCategory::Technical, FindingSeverity::Info, "CRAWL_BUDGET_REACHED", "The configured crawl budget was reached",
        "Additional internal or sitemap URLs remained when the bounded audit stopped, so sitewide coverage is "
        "incomplete.",
        "Increase the page budget for the next audit or narrow crawl traps and duplicate URL variants so important "
        "pages fit within the configured boundary.",
        fmt::format("Pages inspected: {}", evidence.pages_crawled)));
  }
  return findings;
}

}  // namespace zelqor::audit

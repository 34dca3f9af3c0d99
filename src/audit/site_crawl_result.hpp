#pragma once

// What a site crawl hands to the site analysis, and what the analysis hands to the storage. A
// record's position in `pages` is its page index in every per-page list of the analysis.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "audit/crawled_record.hpp"
#include "audit/finding.hpp"
#include "audit/run_evidence.hpp"
#include "audit/scores.hpp"

namespace zelqor::audit {

struct SiteCrawlResult {
  std::vector<CrawlRecord> pages;  // every URL visited or refused, in recording order
  std::unordered_set<std::string> sitemap_url_set;  // normalised page URL texts read from sitemaps
  bool sitemap_found = false;            // a valid sitemap document was read
  bool sitemap_robots_declared = false;  // robots.txt declared at least one sitemap
  bool sitemap_limited = false;          // sitemap reading stopped at its document or URL limit
  bool crawl_budget_reached = false;     // the crawl stopped at its budget with URLs still queued
};

struct SiteAnalysis {
  RunEvidence evidence;
  std::vector<std::vector<Finding>> findings;         // one list per record
  std::vector<std::optional<ScoreBreakdown>> breakdowns;  // present exactly for analysed records
  std::vector<std::uint8_t> authority;                // 0-100 per record
  PageScores scores;                                  // the run's category scores
};

}  // namespace zelqor::audit

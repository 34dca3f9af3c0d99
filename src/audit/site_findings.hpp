#pragma once

// The findings of a site-crawl run about the site as a whole, and the finding of each record the
// crawl could not audit.

#include <string>
#include <string_view>
#include <vector>

#include "audit/finding.hpp"
#include "audit/run_evidence.hpp"
#include "crawler/crawl_page.hpp"

namespace zelqor::audit {

// The example lists under the site findings' evidence, already cut to their numbers of entries.
struct SiteCheckLists {
  std::vector<std::string> sitemap_missing;             // up to 20, page order
  std::vector<std::string> canonical_conflict_urls;     // up to 20, byte order
  std::vector<std::string> duplicate_title_examples;    // up to 10, byte order
  std::vector<std::string> duplicate_content_examples;  // up to 10, byte order
  std::vector<std::string> orphan_urls;                 // up to 20, byte order
};

// PAGE_FETCH_FAILED for a record without an extracted page.
Finding page_fetch_failed(const crawler::CrawledPage& record);

// The site findings whose conditions hold, in their fixed order: sitemap missing, coverage gap,
// scan limit, canonical conflicts, duplicate titles, duplicate content, orphans, crawl budget.
std::vector<Finding> site_findings(const RunEvidence& evidence, const SiteCheckLists& lists);

}  // namespace zelqor::audit

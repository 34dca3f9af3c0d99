#pragma once

// The analysis of a whole crawl: each page judged and scored on its own, then the site-wide
// checks across pages (canonicals, sitemap coverage, duplicate titles and content, orphans,
// internal authority), the run's scores and evidence, and the site findings on the root page.
// Pure: no database, network or clock.

#include <cstdint>

#include "audit/site_crawl_result.hpp"
#include "settings/scoring_weights.hpp"
#include "url/url.hpp"

namespace zelqor::audit {

// Every loop runs in page order. A record whose URL key an earlier record already holds (a page
// reached twice, say once through a redirect and once through a link) is a repeat visit: it keeps
// its own findings and breakdown, but stays out of the duplicate groups, the orphans, the sitemap
// coverage and the run's score means, so that one page is never counted against the site twice.
SiteAnalysis analyze_site(std::int64_t run_id, const url::Url& site_root, const SiteCrawlResult& crawl,
                          const settings::ScoringWeights& weights, bool local_applicable);

}  // namespace zelqor::audit

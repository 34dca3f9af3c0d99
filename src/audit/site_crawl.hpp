#pragma once

// Crawling one site within a page budget: robots.txt, the sitemaps, then batches of concurrent
// page tasks over a two-queue frontier, paced to a request rate. The run's cancellation and the
// process's stop end every step within a moment: the reads of robots.txt and the sitemaps, the
// fill of each batch (after every robots-disallowed record it makes) and each batch's fetches.

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "audit/crawl_pacing.hpp"
#include "audit/kept_links.hpp"
#include "audit/page_batch.hpp"
#include "audit/site_crawl_result.hpp"
#include "crawler/http_client.hpp"
#include "crawler/request_limits.hpp"
#include "db/db_state.hpp"
#include "url/url.hpp"

namespace zelqor::audit {

inline constexpr std::uint32_t kMaxCrawlPages = 1000;
inline constexpr std::uint32_t kMaxCrawlConcurrency = 8;
inline constexpr float kMinRateLimitRps = 0.25F;
inline constexpr float kMaxRateLimitRps = 20.0F;

inline constexpr std::string_view kDisallowedByRobotsText = "Disallowed by robots.txt.";
inline constexpr std::string_view kOffSiteRedirectText = "The URL redirected outside the audited site boundary.";

struct SiteCrawlConfig {
  std::shared_ptr<const crawler::HttpClient> client;  // shared by robots, sitemaps and every page task
  url::Url root_url;                                  // the site root
  std::string user_agent;
  std::uint32_t crawl_concurrency = 1;  // clamped to 1..8
  std::uint32_t max_pages = 1;          // clamped to 1..1000
  float rate_limit_rps = 2.0F;          // requests per second, clamped to 0.25..20
  bool respect_robots_txt = true;
  // Bytes of link entries the run keeps from its pages (see kept_links.hpp); tests make it small.
  std::size_t kept_link_bytes = kMaxKeptLinkBytesPerRun;
  // The bounds of the robots.txt request and of each sitemap document's; tests lengthen them so
  // that only the run's cancel or the stop can end a request that never answers.
  crawler::RequestLimits robots_request = crawler::kRobotsTxtRequest;
  crawler::RequestLimits sitemap_request = crawler::kSitemapRequest;
};

// What the crawl runs on besides its configuration.
struct CrawlEnvironment {
  CrawlPacing& pacing;
  // Ends the crawl (abandoned, like a cancel) and aborts its transfers.
  std::stop_token stop;
  // Fetches one page; fetch_crawl_page on the configured client when empty.
  PageTask page_task;
};

// The crawl's result; none when the run was found cancelled or the process is stopping. Never
// fails: fetch and parse failures become records and flags. Writes the run's
// crawling:{recorded}:{total} text after each batch that fetched pages, and every quarter of a
// second (by the pacing's clock) while a fill makes robots-disallowed records; a failed write is
// ignored.
std::optional<SiteCrawlResult> crawl_site(const SiteCrawlConfig& config, std::int64_t run_id, db::DbState& db,
                                          CrawlEnvironment environment);

}  // namespace zelqor::audit

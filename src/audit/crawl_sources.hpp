#pragma once

// What a site crawl reads before its first page: the site's robots.txt and its sitemaps. Neither
// can fail: a file that is missing, broken or too large simply adds nothing.

#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_set>

#include "crawler/http_client.hpp"
#include "crawler/request_limits.hpp"
#include "crawler/robots_rules.hpp"
#include "url/url.hpp"

namespace zelqor::audit {

inline constexpr std::size_t kMaxSitemapDocuments = 12;
inline constexpr std::size_t kMaxSitemapUrls = 5000;

// The rules of /robots.txt on the root's origin for `user_agent`; none when it cannot be read
// (a failed request, a status outside 2xx, a body over the limits' size or a request over their
// time, or a stop request or the interruption during the request). A crawl's limits are
// crawler::kRobotsTxtRequest unless its audit's options say otherwise.
std::optional<crawler::RobotsRules> read_robots_rules(const crawler::HttpClient& client, const url::Url& site_root,
                                                      std::string_view user_agent,
                                                      const crawler::RequestLimits& limits, std::stop_token stop,
                                                      const crawler::Interruption& interrupted = {});

struct SitemapInventory {
  std::unordered_set<std::string> urls;  // normalised page URL texts, at most 5000
  bool found = false;    // at least one document was a urlset or a sitemapindex
  bool limited = false;  // a queued document stayed unread after 12 fetches, or the URLs reached 5000
};

// Reads the same-site sitemaps that robots.txt declares, in file order, then /sitemap.xml, and
// follows sitemap indexes to any depth: at most 12 documents (failed ones count) and 5000 URLs.
// Each document is fetched within `limits` (a crawl's are crawler::kSitemapRequest unless its
// audit's options say otherwise). A stop request or the interruption (asked before each document,
// and during its request) ends the reading with what was read so far.
SitemapInventory read_sitemaps(const crawler::HttpClient& client, const url::Url& site_root,
                               const crawler::RobotsRules* robots, const crawler::RequestLimits& limits,
                               std::stop_token stop, const crawler::Interruption& interrupted = {});

}  // namespace zelqor::audit

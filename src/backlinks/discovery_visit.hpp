#pragma once

// One visit of the discovery crawl: fetch a candidate page, look for a link to the target host,
// and gather the page's same-site links for the next depth. Touches no database.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "backlinks/discovery_candidate.hpp"
#include "backlinks/source_check.hpp"
#include "crawler/http_client.hpp"
#include "url/url.hpp"

namespace zelqor::backlinks {

inline constexpr std::string_view kInvalidTargetHostDetail = "Target host is invalid.";

struct PageVisit {
  std::string url;  // the candidate's text: its frontier key and, for a found link, the source URL
  std::uint8_t depth = 0;
  // The page's same-site links, or why the visit failed.
  std::variant<std::vector<url::Url>, std::string> outcome;
  // Present only for a Live or Nofollow link to the target host.
  std::optional<SourceCheck> check;
};

PageVisit visit_discovery_page(const DiscoveryCandidate& candidate, const crawler::HttpClient& client,
                               std::string_view target_host, std::stop_token stop = {});

}  // namespace zelqor::backlinks

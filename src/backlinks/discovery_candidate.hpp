#pragma once

// Which links the discovery may enqueue: http and https pages on any host but the target's own,
// never images, scripts, style sheets or documents, without query or fragment.

#include <cstdint>
#include <optional>
#include <string_view>

#include "url/url.hpp"

namespace zelqor::backlinks {

struct DiscoveryCandidate {
  url::Url url;
  // 0 for seeds, 1 for links found on seed pages, 2 for links found on depth-1 pages.
  std::uint8_t depth = 0;
};

// The candidate form of a link, or none. The host must differ from `target_host` byte for byte,
// so another subdomain or the www form of the target host is a candidate.
std::optional<url::Url> normalize_discovery_candidate(url::Url url, std::string_view target_host);

}  // namespace zelqor::backlinks

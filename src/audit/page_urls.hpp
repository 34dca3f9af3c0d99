#pragma once

// The URLs an audit takes of a page besides its links: the canonical it declares and the entity
// links of its JSON-LD. Like its links, each is taken only within the crawl's URL limit: one past
// it is left out, and the page's notes say so, as they do for links past the limit.

#include <optional>
#include <string_view>
#include <vector>

#include "crawler/parsed_page.hpp"
#include "url/url.hpp"

namespace zelqor::audit {

struct PageUrls {
  // resolve_canonical of the page; none as well when that is past the limit, and the page is then
  // taken as declaring a canonical that does not resolve.
  std::optional<url::Url> canonical;
  std::vector<url::Url> entity_links;  // json_ld_urls of the page
};

// Adds the page's notes on what was left out. Called before the page is judged, since its notes
// are a finding of their own.
PageUrls take_page_urls(crawler::ParsedPage& page, std::optional<std::string_view> link_header,
                        const url::Url& base);

}  // namespace zelqor::audit

#pragma once

// The canonical URL a page declares, in its HTML or in its HTTP Link header.

#include <optional>
#include <string_view>

#include "crawler/parsed_page.hpp"
#include "url/url.hpp"

namespace zelqor::audit {

// The URL that a Link header names as canonical: the trimmed text between "<" and ">" of the
// first comma-separated entry that carries rel="canonical", rel=canonical or rel='canonical'.
// A view into `link_header`.
std::optional<std::string_view> link_header_canonical(std::string_view link_header);

// The canonical text as declared: the HTML canonical as extracted (even empty), else the Link
// header's canonical. Not resolved.
std::optional<std::string_view> canonical_candidate(const crawler::ParsedPage& page,
                                                    std::optional<std::string_view> link_header);

// The page's effective canonical URL: the candidate parsed as an absolute URL, else against
// `base` (the page's final URL), without fragment.
std::optional<url::Url> resolve_canonical(const crawler::ParsedPage& page,
                                          std::optional<std::string_view> link_header,
                                          const url::Url& base);

}  // namespace zelqor::audit

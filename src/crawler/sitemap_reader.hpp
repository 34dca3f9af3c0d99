#pragma once

// Reading one sitemap document: a <urlset> of page locations or a <sitemapindex> of further
// sitemap documents. Element names are matched by their local name, in any namespace; the reader
// never expands a DTD or its entities.

#include <functional>
#include <optional>
#include <string_view>

#include "url/url.hpp"

namespace zelqor::crawler {

enum class SitemapKind { UrlSet, SitemapIndex };

// Receives each same-site location in document order, with the kind of the document it is in;
// returns false to stop reading.
using SitemapLocationSink = std::function<bool(SitemapKind kind, url::Url location)>;

// Parses `xml` (UTF-8 text) and hands every <loc> of it to `sink`: its first text, trimmed,
// parsed as an absolute URL or else resolved against the site root (not against the sitemap's own
// URL), and kept only when it is on the root's site. Returns the document's kind, or none when
// the text is not XML or its root element is neither a urlset nor a sitemapindex.
std::optional<SitemapKind> read_sitemap(std::string_view xml, const url::Url& site_root,
                                        const SitemapLocationSink& sink);

}  // namespace zelqor::crawler

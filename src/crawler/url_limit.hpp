#pragma once

// How long a URL may be. A request head carries a URL of up to 64 KiB, and a small page can name
// thousands of URLs that long (a relative link of two bytes resolves against a long page URL).
// A crawl therefore takes no URL longer than kMaxCrawlUrlBytes wherever one enters it: a page's
// links, entity links and canonical, a sitemap's locations, a redirect's target and the typed
// address. Sitemap files set the same limit on their locations, and ordinary sites stay far below
// it, so every URL a crawl keeps, stores or compares is whole and at most this long.

#include <cstddef>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace zelqor::crawler {

// The longest URL a client requests or follows a redirect to, and how its errors name it.
struct UrlLengthLimit {
  std::size_t max_bytes;
  std::string_view name;
};

inline constexpr std::size_t kMaxCrawlUrlBytes = 2048;

// The bound of a request head, for URLs taken as given (a backlink source the user names).
inline constexpr UrlLengthLimit kRequestUrlLimit{64 * 1024, "64 KiB"};
// The bound of every URL an audit crawls.
inline constexpr UrlLengthLimit kCrawlUrlLimit{kMaxCrawlUrlBytes, "the 2048-byte URL limit"};

// True when the URL's serialisation is at most kMaxCrawlUrlBytes long.
inline bool within_crawl_url_limit(const url::Url& url) { return url.href().size() <= kMaxCrawlUrlBytes; }

// A page's note on `count` URLs of a kind (such as "link") left out for their length, naming the
// step that left them out (such as "Link extraction"): "Link extraction left out 3 links longer
// than the 2048-byte URL limit."
std::string url_limit_note(std::string_view step, std::size_t count, std::string_view kind);

}  // namespace zelqor::crawler

#pragma once

// What the site analysis and the site storage read of one crawl record.

#include <optional>
#include <string>
#include <string_view>

#include "crawler/crawl_page.hpp"
#include "url/url.hpp"

namespace zelqor::audit {

// A view of an optional header text, for the rules and scores that borrow the record's texts.
std::optional<std::string_view> optional_view(const std::optional<std::string>& text);

// The record's final URL when it has one, else the URL it was asked for.
const url::Url& page_url(const crawler::CrawledPage& record);

// A record the analysis judges and scores: an extracted page with its status, time and size.
bool is_analysed(const crawler::CrawledPage& record);

// The canonical URL the record's page declares, resolved against `base`; none without a page.
std::optional<url::Url> crawled_page_canonical(const crawler::CrawledPage& record, const url::Url& base);

// Whether the record's page may be indexed; false without a page.
bool crawled_page_indexable(const crawler::CrawledPage& record);

}  // namespace zelqor::audit

#pragma once

// The site crawl's page task: fetch one frontier URL, extract it when it is an HTML page, and
// return one complete record whatever happened.

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "crawler/http_client.hpp"
#include "crawler/parsed_page.hpp"
#include "url/url.hpp"

namespace zelqor::crawler {

struct CrawledPage {
  url::Url requested_url;
  std::optional<url::Url> final_url;         // absent when the fetch failed
  std::optional<std::uint16_t> status_code;  // absent when the fetch failed
  std::optional<std::string> content_type;
  std::optional<std::string> x_robots_tag;
  std::optional<std::string> link_header;
  std::optional<std::uint64_t> response_ms;  // absent when the fetch failed
  std::optional<std::uint64_t> html_bytes;   // absent when the fetch failed
  std::optional<ParsedPage> parsed;          // an HTML response with status below 400
  std::optional<std::string> fetch_error;    // the failure or skip text
  std::uint32_t depth = 0;
  bool in_sitemap = false;
};

// True when a response with this Content-Type is treated as HTML: no Content-Type at all, or one
// that mentions text/html or application/xhtml anywhere, in any case.
bool is_html_content_type(const std::optional<std::string>& content_type);

// The record's fetch_error when a stop request or the interruption ended the page's extraction.
inline constexpr std::string_view kExtractionStoppedText = "Page extraction stopped: the crawl is ending.";

// Never fails. The client is shared with the crawl's other page tasks. A stop request, or the
// interruption answering true, aborts the fetch and the extraction.
CrawledPage fetch_crawl_page(std::shared_ptr<const HttpClient> client, url::Url url, std::uint32_t depth,
                             bool in_sitemap, std::stop_token stop = {}, const Interruption& interrupted = {});

}  // namespace zelqor::crawler

#pragma once

// Fetching one page: a GET under the 5 MB page limit, reduced to the facts later stages read.
// Any HTTP status is a fetched page; only a failure to get a whole response is an error.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "base/result.hpp"
#include "crawler/fetch_error.hpp"
#include "crawler/http_client.hpp"
#include "url/url.hpp"

namespace zelqor::crawler {

struct FetchedPage {
  url::Url requested_url;
  url::Url final_url;  // after redirects; equal to requested_url without one
  std::uint16_t status_code;
  // Header values that are all tabs and visible ASCII; the others are dropped.
  std::optional<std::string> content_type;  // the first value
  std::optional<std::string> x_robots_tag;  // every value, joined by ", "
  std::optional<std::string> link_header;   // every value, joined by ", "
  std::string body;          // the body as UTF-8, invalid sequences replaced by U+FFFD
  std::uint64_t html_bytes;  // body bytes read, after gzip decoding
  std::uint64_t response_ms;
};

Result<FetchedPage, FetchError> fetch_page(const HttpClient& client, const url::Url& url,
                                           std::stop_token stop = {}, const Interruption& interrupted = {});

}  // namespace zelqor::crawler

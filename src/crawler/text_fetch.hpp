#pragma once

// Fetching a small text resource (robots.txt, a sitemap document) where any failure simply means
// "nothing there": only a 2xx response read whole within its limits counts.

#include <optional>
#include <stop_token>
#include <string>

#include "crawler/http_client.hpp"
#include "crawler/request_limits.hpp"
#include "url/url.hpp"

namespace zelqor::crawler {

// The body of a 2xx response as UTF-8 text (invalid sequences replaced by U+FFFD); none when the
// request fails, the status is outside 200..299, or the body is over the limit. A stop request or
// the interruption aborts the request (none).
std::optional<std::string> fetch_success_text(const HttpClient& client, const url::Url& url,
                                              const RequestLimits& limits, std::stop_token stop = {},
                                              const Interruption& interrupted = {});

}  // namespace zelqor::crawler

#pragma once

// One HTTP exchange of the crawler's client: a single GET on one libcurl easy handle (an
// http::Transfer), without following redirects. It notes where a redirect points and drains its
// body, words the transfer's outcome in the crawler's error texts, and tells a time-out before the
// head from a failure while reading the body.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "crawler/fetch_error.hpp"
#include "crawler/request_limits.hpp"
#include "crawler/url_limit.hpp"
#include "http/peer_address.hpp"
#include "http/response_headers.hpp"
#include "url/url.hpp"

namespace zelqor::crawler {

struct ExchangeRequest {
  const url::Url& url;
  std::string_view user_agent;
  std::chrono::milliseconds timeout;
  const BodyLimit& body_limit;
  const std::stop_token& stop;
  const std::function<bool()>& interrupted;  // may be empty
  // A longer URL is not requested, and a redirect to one is not followed.
  const UrlLengthLimit& url_limit;
  // The client's curl share handle (DNS and TLS session caches), kept opaque here.
  void* share;
  // The easy handle to run the exchange on, whose open connections it may reuse; null: a fresh
  // one. Its earlier options are reset first.
  void* handle = nullptr;
  // Judges each socket's peer before it connects; null admits every peer.
  const http::PeerAddressPolicy* peer_policy = nullptr;
  bool use_environment_proxy = true;
};

struct Exchange {
  std::uint16_t status_code = 0;
  http::ResponseHeaders headers;
  // The raw body, empty for a redirect (whose body is read and dropped).
  std::string body;
  // Where a redirect response points: its Location resolved against the request URL. Absent
  // for every other response, including a 3xx whose Location is missing or does not resolve.
  std::optional<url::Url> redirect_to;
};

Result<Exchange, FetchError> perform_exchange(const ExchangeRequest& request);

}  // namespace zelqor::crawler

#pragma once

// The HTTP client of audits and backlink work: one user agent, a whole-request time-out, at most
// five redirects between http and https URLs, gzip as the only content encoding, no cookies.
// One client value is shared by every request of a task and may be used from several threads at
// once; it owns the connection pool and the DNS and TLS session caches those requests share.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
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

namespace zelqor::http {
class ConnectionPool;
}  // namespace zelqor::http

namespace zelqor::crawler {

// Asked during a transfer, at most every 100 ms: true aborts it like a stop request. For stops a
// stop token cannot carry (a run cancelled in the database).
using Interruption = std::function<bool()>;

struct HttpClientOptions {
  std::string user_agent;
  // Bounds each whole request: connection, response head, redirects and body together.
  std::chrono::milliseconds request_timeout{std::chrono::seconds(30)};
  // Redirects followed per request; one more fails the request.
  std::uint32_t max_redirects = 5;
  // A longer URL is not requested, and a redirect to one fails the request. Libcurl fails URLs
  // past the request head's own bound with "Out of memory", so no client goes beyond that.
  UrlLengthLimit url_limit = kRequestUrlLimit;
  // Judges the peer of every connection as its socket is opened, redirect hops included, so that
  // a name that resolves differently the second time is caught too. A refused peer fails the
  // request with FetchError::peer_refused. Empty: every peer is admitted.
  http::PeerAddressPolicy peer_policy;
  // False: the proxy variables of the environment are ignored and every connection is direct, so
  // that the peer policy sees the real destination.
  bool use_environment_proxy = true;
};

// One response read to its end within the request's limits.
struct HttpResponse {
  url::Url final_url;  // the URL that answered, after redirects
  std::uint16_t status_code;
  http::ResponseHeaders headers;
  std::string body;  // raw bytes, after gzip decoding
  // Whole milliseconds from just before the first request was built until the last body byte,
  // on a monotonic clock.
  std::uint64_t elapsed_ms;
};

class HttpClient {
 public:
  // Use build_http_client.
  HttpClient(HttpClientOptions options, std::unique_ptr<http::ConnectionPool> pool);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends one GET for the URL's text with the client's default headers (User-Agent, Accept "*/*",
  // Accept-Encoding "gzip") and reads the whole body under `limits`. Any HTTP status is a
  // response. A stop request or an interruption aborts the transfer (a Network error "request
  // cancelled"); libcurl looks at them at least once a second.
  [[nodiscard]] Result<HttpResponse, FetchError> get(const url::Url& url, const RequestLimits& limits,
                                                     std::stop_token stop = {},
                                                     const Interruption& interrupted = {}) const;

  // The agent as sent: without control characters.
  [[nodiscard]] const std::string& user_agent() const { return options_.user_agent; }
  [[nodiscard]] std::chrono::milliseconds request_timeout() const { return options_.request_timeout; }

 private:
  HttpClientOptions options_;
  std::unique_ptr<http::ConnectionPool> pool_;
};

// Builds a client; the error is the HTTP library's description.
Result<std::shared_ptr<HttpClient>, std::string> build_http_client(HttpClientOptions options);
Result<std::shared_ptr<HttpClient>, std::string> build_http_client(std::string_view user_agent);

}  // namespace zelqor::crawler

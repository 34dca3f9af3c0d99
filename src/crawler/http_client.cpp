/*
 * Sends a GET and follows redirects itself, one perform_exchange per hop, all under a single
 * deadline counted from the start of the whole request. Each hop is given only the time still
 * left, so a chain of slow redirects cannot outlast the time-out. Before a redirect becomes the
 * next hop's URL, its count, scheme and URL length are checked. The first response that is not a
 * followed redirect is returned with the final URL and the elapsed time.
 */
#include "crawler/http_client.hpp"

#include <algorithm>
#include <utility>

#include "crawler/http_exchange.hpp"
#include "http/connection_pool.hpp"

namespace zelqor::crawler {

namespace {

bool is_http_scheme(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

}  // namespace

HttpClient::HttpClient(HttpClientOptions options, std::unique_ptr<http::ConnectionPool> pool)
    : options_(std::move(options)), pool_(std::move(pool)) {
  // The agent becomes a header line of every request: a line break in it would start a header of
  // its own. Settings refuse such agents, but one stored earlier is still used, without them.
  std::erase_if(options_.user_agent, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
  // The configured URL limit can only narrow the request head's bound; a larger one is replaced by
  // kRequestUrlLimit.
  if (options_.url_limit.max_bytes > kRequestUrlLimit.max_bytes) options_.url_limit = kRequestUrlLimit;
}

HttpClient::~HttpClient() = default;

Result<HttpResponse, FetchError> HttpClient::get(const url::Url& url, const RequestLimits& limits,
                                                 std::stop_token stop, const Interruption& interrupted) const {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  // A request's limit can shorten the client's time-out but never extend it. For example, 60 s
  // asked against a client time-out of 30 s gives 30 s.
  const std::chrono::milliseconds timeout =
      std::min(limits.timeout.value_or(options_.request_timeout), options_.request_timeout);
  const Clock::time_point deadline = start + timeout;

  if (!is_http_scheme(url.scheme())) {
    return fail(FetchError::network("unsupported URL scheme: " + std::string(url.scheme())));
  }
  url::Url current = url;
  // One easy handle is held for every hop, so a redirect may reuse a connection the earlier hop
  // left open.
  const http::PooledHandle handle(*pool_);
  for (std::uint32_t redirects = 0;; ++redirects) {
    auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Checked before every hop, the first included. A zero or negative remainder fails with a
    // time-out instead of starting a transfer.
    if (remaining.count() <= 0) return fail(FetchError::timeout());
    ExchangeRequest request{current,
                            options_.user_agent,
                            remaining,
                            limits.body,
                            stop,
                            interrupted,
                            options_.url_limit,
                            pool_->share(),
                            handle.get(),
                            options_.peer_policy ? &options_.peer_policy : nullptr,
                            options_.use_environment_proxy};
    Exchange exchange = ZQ_TRY(perform_exchange(request));
    if (exchange.redirect_to) {
      // With max_redirects at 5, five redirects are followed and a sixth fails the request; with
      // 0, any redirect fails.
      if (redirects == options_.max_redirects) {
        return fail(FetchError::network("too many redirects (more than " +
                                        std::to_string(options_.max_redirects) + ")"));
      }
      if (!is_http_scheme(exchange.redirect_to->scheme())) {
        return fail(FetchError::network("redirect to a URL that is not http or https"));
      }
      // A redirect target longer than the limit fails here, with an error that names the redirect.
      if (exchange.redirect_to->href().size() > options_.url_limit.max_bytes) {
        return fail(FetchError::network("redirect to a URL longer than " + std::string(options_.url_limit.name)));
      }
      current = std::move(*exchange.redirect_to);
      continue;
    }
    // The elapsed time spans every hop, measured from before the first request.
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    return HttpResponse{std::move(current), exchange.status_code, std::move(exchange.headers),
                        std::move(exchange.body), static_cast<std::uint64_t>(elapsed.count())};
  }
}

Result<std::shared_ptr<HttpClient>, std::string> build_http_client(HttpClientOptions options) {
  // Each client is built with a pool of its own.
  std::unique_ptr<http::ConnectionPool> pool = ZQ_TRY(http::ConnectionPool::create());
  return std::make_shared<HttpClient>(std::move(options), std::move(pool));
}

Result<std::shared_ptr<HttpClient>, std::string> build_http_client(std::string_view user_agent) {
  // Every other option keeps its default.
  return build_http_client(HttpClientOptions{std::string(user_agent)});
}

}  // namespace zelqor::crawler

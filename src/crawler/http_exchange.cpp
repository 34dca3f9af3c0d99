#include "crawler/http_exchange.hpp"

#include <utility>

#include "base/text.hpp"
#include "http/curl_handles.hpp"
#include "http/transfer.hpp"

namespace zelqor::crawler {
namespace {

// libcurl holds a status line to the same 100 KiB as any other head line.
constexpr std::string_view kStatusLineTooLongText = "a response status line exceeds 100 KiB";

bool is_redirect_status(std::uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

Result<Exchange, FetchError> perform_exchange(const ExchangeRequest& request) {
  const std::string& url = request.url.href();
  if (url.size() > request.url_limit.max_bytes) {
    return fail(FetchError::network("the URL is longer than " + std::string(request.url_limit.name)));
  }

  http::CurlEasy fresh;
  CURL* handle = static_cast<CURL*>(request.handle);
  if (handle == nullptr) {
    auto made = http::make_easy_handle();
    if (!made.ok()) return fail(FetchError::network(std::move(made).error()));
    fresh = std::move(made).value();
    handle = fresh.get();
  }

  // A redirect's own body is read and dropped so that the connection can be reused; past the
  // transfer's drain limit it is cut instead.
  std::optional<url::Url> redirect_to;
  http::TransferSettings settings;
  settings.url = url;
  settings.timeout = request.timeout;
  settings.max_body_bytes = request.body_limit.max_bytes;
  settings.stop = request.stop;
  settings.interrupted = request.interrupted;
  if (request.peer_policy != nullptr) settings.peer_policy = *request.peer_policy;
  settings.plan_body = [&](std::uint16_t status, const http::ResponseHeaders& headers) {
    if (!is_redirect_status(status)) return http::BodyPlan::Keep;
    const std::optional<std::string_view> location = headers.first("Location");
    if (!location) return http::BodyPlan::Keep;
    auto target = url::Url::parse(text::decode_utf8_lossy(*location), &request.url);
    if (!target.ok()) return http::BodyPlan::Keep;
    redirect_to = std::move(target).value();
    return http::BodyPlan::Drain;
  };

  const std::string user_agent(request.user_agent);
  http::Transfer transfer(handle, std::move(settings));
  transfer.set(CURLOPT_SHARE, static_cast<CURLSH*>(request.share))
      .set(CURLOPT_HTTPGET, 1L)
      .set(CURLOPT_FOLLOWLOCATION, 0L)
      .set(CURLOPT_USERAGENT, user_agent.c_str())
      .set(CURLOPT_ACCEPT_ENCODING, "gzip");
  // An empty proxy text overrides the environment's proxy variables.
  if (!request.use_environment_proxy) transfer.set(CURLOPT_PROXY, "");
  auto performed = transfer.perform();
  if (!performed.ok()) return fail(FetchError::network(std::move(performed).error()));
  http::TransferOutcome& outcome = performed.value();

  switch (outcome.stop) {
    case http::TransferStop::HeadTooLarge:
      return fail(FetchError::network(std::string(http::kHeadTooLargeText)));
    case http::TransferStop::AnnouncedTooLarge:
      return fail(FetchError::network(std::string(request.body_limit.announced_too_large)));
    case http::TransferStop::BodyTooLarge:
      return fail(FetchError::network(std::string(request.body_limit.decoded_too_large)));
    case http::TransferStop::Cancelled:
      return fail(FetchError::network("request cancelled"));
    case http::TransferStop::Failed:
      return fail(FetchError::network("the response could not be read: " + outcome.failure));
    case http::TransferStop::Drained:
    case http::TransferStop::Skipped:
    case http::TransferStop::None:
      break;
  }

  const CURLcode code = outcome.ended_on_purpose() ? CURLE_OK : outcome.code;
  const bool reading_body = outcome.head_complete && !redirect_to;
  // A refused address fails the transfer only when no other address of the name was admitted.
  if (code != CURLE_OK && outcome.refused_peer && !outcome.head_complete) {
    return fail(FetchError::peer_refused("connection to " + *outcome.refused_peer + " refused by the address policy"));
  }
  if (code != CURLE_OK) {
    if (code == CURLE_OPERATION_TIMEDOUT && !reading_body) return fail(FetchError::timeout());
    // libcurl refuses a head line longer than its own limit, and says "Out of memory" for it. A
    // line it refused before any other was the status line.
    if (code == CURLE_OUT_OF_MEMORY && !outcome.head_complete) {
      return fail(FetchError::network(
          std::string(outcome.status_line_seen ? http::kHeaderLineTooLongText : kStatusLineTooLongText)));
    }
    if (reading_body) return fail(FetchError::network("error reading the response body: " + outcome.error_text));
    return fail(FetchError::network(std::move(outcome.error_text)));
  }

  Exchange exchange;
  exchange.status_code = outcome.status_code;
  exchange.headers = std::move(outcome.headers);
  exchange.body = std::move(outcome.body);
  exchange.redirect_to = std::move(redirect_to);
  return exchange;
}

}  // namespace zelqor::crawler

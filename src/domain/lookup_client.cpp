/*
 * Wraps one libcurl easy handle and turns each LookupRequest into a Transfer on it, mapping how
 * the transfer stopped into a LookupResponse or a LookupFailure. build must succeed before send
 * can be called. Every limit (time-out, body cap, redirects, stop) comes from the options given to
 * build and is applied afresh on each request, so one request's settings do not depend on the one
 * before.
 */
#include "domain/lookup_client.hpp"

#include <string>
#include <utility>

#include "http/curl_handles.hpp"
#include "http/transfer.hpp"

namespace zelqor::domain {

LookupClientOptions default_lookup_client_options() {
  LookupClientOptions options;
  options.user_agent = std::string(kLookupUserAgent);
  return options;
}

struct LookupClient::Handle {
  http::CurlEasy easy;
};

LookupClient::LookupClient(LookupClientOptions options, std::unique_ptr<Handle> handle)
    : options_(std::move(options)), handle_(std::move(handle)) {}
LookupClient::LookupClient(LookupClient&&) noexcept = default;
LookupClient& LookupClient::operator=(LookupClient&&) noexcept = default;
LookupClient::~LookupClient() = default;

Result<LookupClient, std::string> LookupClient::build(LookupClientOptions options) {
  auto handle = std::make_unique<Handle>();
  // ZQ_TRY returns the handle-creation error text from build, so no client exists without a
  // handle.
  handle->easy = ZQ_TRY(http::make_easy_handle());
  return LookupClient(std::move(options), std::move(handle));
}

Result<LookupResponse, LookupFailure> LookupClient::send(const LookupRequest& request) const {
  // A HEAD never has a body, so read_body is ignored for it.
  const bool wants_body = request.read_body && request.method != RequestMethod::Head;
  http::TransferSettings settings;
  settings.url = request.url;
  settings.timeout = options_.timeout;
  settings.max_body_bytes = options_.max_body_bytes;
  settings.stop = options_.stop;
  settings.follows_redirects = true;
  // The plan ignores status and headers: whether the body is kept is fixed per request before the
  // transfer starts.
  settings.plan_body = [wants_body](std::uint16_t, const http::ResponseHeaders&) {
    return wants_body ? http::BodyPlan::Keep : http::BodyPlan::Skip;
  };
  // The handle keeps its open connections and DNS cache between requests.
  http::Transfer transfer(handle_->easy.get(), std::move(settings));
  transfer.set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https")
      .set(CURLOPT_FOLLOWLOCATION, 1L)
      .set(CURLOPT_MAXREDIRS, options_.max_redirects)
      .set(CURLOPT_ACCEPT_ENCODING, "gzip")
      .set_list(CURLOPT_HTTPHEADER, request.headers)
      .set_list(CURLOPT_CONNECT_TO, options_.connect_to);
  if (!options_.user_agent.empty()) transfer.set(CURLOPT_USERAGENT, options_.user_agent.c_str());
  // NOBODY makes libcurl send a HEAD and stop at the response head.
  if (request.method == RequestMethod::Head) transfer.set(CURLOPT_NOBODY, 1L);
  http::TransferOutcome outcome = ZQ_TRY(transfer.perform());

  // The transfer's own stop reason wins; the libcurl result code is examined only when the
  // transfer ran to its natural end.
  switch (outcome.stop) {
    case http::TransferStop::HeadTooLarge:
      return fail(std::string(http::kHeadTooLargeText));
    case http::TransferStop::AnnouncedTooLarge:
    case http::TransferStop::BodyTooLarge:
      return fail("response body exceeds " + std::to_string(options_.max_body_bytes) + " bytes");
    case http::TransferStop::Cancelled:
    case http::TransferStop::Failed:
      return fail(std::string("the response could not be read"));
    case http::TransferStop::Drained:
    case http::TransferStop::Skipped:
      break;  // the head was all we asked for
    case http::TransferStop::None:
      // Only CURLE_OPERATION_TIMEDOUT sets timed_out; every other libcurl error, the redirect
      // limit included, is a plain failure carrying libcurl's text.
      if (outcome.code != CURLE_OK) {
        return fail(LookupFailure(std::move(outcome.error_text), outcome.code == CURLE_OPERATION_TIMEDOUT));
      }
      break;
  }

  // Any HTTP status reaches here, 4xx and 5xx included, and becomes a response.
  LookupResponse response;
  response.status_code = outcome.status_code;
  response.effective_url = std::move(outcome.effective_url);
  response.headers = std::move(outcome.headers);
  response.body = std::move(outcome.body);
  return response;
}

}  // namespace zelqor::domain

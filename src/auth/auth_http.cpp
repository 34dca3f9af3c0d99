/*
 * Sends the sign-in requests through one libcurl easy handle per client. build makes the handle,
 * and post_form and get both go through perform. perform configures a Transfer with the client's
 * time-out, the body cap and the stop token, and adds the form header and body only for a POST. It
 * then turns the transfer's stop reason and curl code into either an error text or an HttpReply.
 */
#include "auth/auth_http.hpp"

#include <utility>

#include "http/curl_handles.hpp"
#include "http/transfer.hpp"

namespace zelqor::auth {

// Defined only here, so code that includes the header sees no libcurl type.
struct AuthHttpClient::Handle {
  http::CurlEasy curl;
};

AuthHttpClient::AuthHttpClient(std::unique_ptr<Handle> handle, std::chrono::milliseconds timeout)
    : handle_(std::move(handle)), timeout_(timeout) {}
AuthHttpClient::AuthHttpClient(AuthHttpClient&&) noexcept = default;
AuthHttpClient& AuthHttpClient::operator=(AuthHttpClient&&) noexcept = default;
AuthHttpClient::~AuthHttpClient() = default;

Result<AuthHttpClient, std::string> AuthHttpClient::build(std::chrono::milliseconds timeout) {
  auto handle = std::make_unique<Handle>();
  handle->curl = ZQ_TRY(http::make_easy_handle());
  return AuthHttpClient(std::move(handle), timeout);
}

Result<HttpReply, std::string> AuthHttpClient::post_form(const std::string& url, std::string_view body,
                                                         std::stop_token stop) {
  // The view's address tells perform this is a POST (non-null) rather than a GET (null); the
  // pointer is only used within this call.
  return perform(url, &body, std::move(stop));
}

Result<HttpReply, std::string> AuthHttpClient::get(const std::string& url, std::stop_token stop) {
  return perform(url, nullptr, std::move(stop));
}

Result<HttpReply, std::string> AuthHttpClient::perform(const std::string& url, const std::string_view* form_body,
                                                       std::stop_token stop) {
  http::TransferSettings settings;
  settings.url = url;
  settings.timeout = timeout_;
  settings.max_body_bytes = kAuthMaxBodyBytes;
  settings.stop = std::move(stop);
  http::Transfer transfer(handle_->curl.get(), std::move(settings));
  if (form_body != nullptr) {
    // CURLOPT_POSTFIELDS points at the caller's bytes instead of copying them, so `body` must stay
    // alive until perform returns; the explicit size also lets an empty body be sent.
    transfer.set_list(CURLOPT_HTTPHEADER, {"content-type: application/x-www-form-urlencoded"})
        .set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form_body->size()))
        .set(CURLOPT_POSTFIELDS, form_body->data());
  }
  http::TransferOutcome outcome = ZQ_TRY(transfer.perform());
  // The stop reason is checked before the curl code, so a cancel or an exceeded cap gets its own
  // text rather than the library's generic one.
  switch (outcome.stop) {
    case http::TransferStop::Cancelled:
      return fail(std::string("request cancelled"));
    case http::TransferStop::HeadTooLarge:
      return fail(std::string(http::kHeadTooLargeText));
    case http::TransferStop::AnnouncedTooLarge:
    case http::TransferStop::BodyTooLarge:
      return fail("response body exceeds " + std::to_string(kAuthMaxBodyBytes) + " bytes");
    case http::TransferStop::Failed:
      return fail("the response could not be read: " + outcome.failure);
    // These leave the verdict to the curl code below.
    case http::TransferStop::Drained:
    case http::TransferStop::Skipped:
    case http::TransferStop::None:
      break;
  }
  if (outcome.code != CURLE_OK) return fail(std::move(outcome.error_text));
  // Any HTTP status, 4xx and 5xx included, comes back as a reply; judging it is left to the
  // caller.
  return HttpReply{outcome.status_code, std::move(outcome.body)};
}

}  // namespace zelqor::auth

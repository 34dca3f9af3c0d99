#pragma once

// The HTTP client of the sign-in calls to the identity provider: libcurl's defaults (TLS with the
// system's root store, no redirects followed, no user agent), one time-out that bounds each whole
// request, and caps on the head and the body of a reply (the provider's replies are small
// documents: a larger one is refused rather than held). A new client is built for every request.

#include <chrono>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zelqor::auth {

inline constexpr std::chrono::milliseconds kAuthRequestTimeout{15000};
inline constexpr std::uint64_t kAuthMaxBodyBytes = 1024 * 1024;

struct HttpReply {
  long status = 0;
  std::string body;
};

class AuthHttpClient {
 public:
  // Builds a client; the error is the HTTP library's text.
  static Result<AuthHttpClient, std::string> build(std::chrono::milliseconds timeout);

  AuthHttpClient(AuthHttpClient&&) noexcept;
  AuthHttpClient& operator=(AuthHttpClient&&) noexcept;
  ~AuthHttpClient();

  // POST with "content-type: application/x-www-form-urlencoded". The error is the library's
  // text: the request could not be sent, or no whole reply came in time (or `stop` was asked);
  // or "response body exceeds 1048576 bytes".
  Result<HttpReply, std::string> post_form(const std::string& url, std::string_view body, std::stop_token stop = {});
  Result<HttpReply, std::string> get(const std::string& url, std::stop_token stop = {});

 private:
  struct Handle;
  AuthHttpClient(std::unique_ptr<Handle> handle, std::chrono::milliseconds timeout);
  Result<HttpReply, std::string> perform(const std::string& url, const std::string_view* form_body,
                                         std::stop_token stop);

  std::unique_ptr<Handle> handle_;
  std::chrono::milliseconds timeout_;
};

}  // namespace zelqor::auth

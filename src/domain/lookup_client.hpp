#pragma once

// The HTTP client of one domain lookup: one libcurl transfer handle reused for every request of
// the call (so the resolver's connection is kept between questions), its own user agent, a
// whole-request time-out, redirects followed by libcurl between http and https only, and a cap on
// the bytes a body may hold. Requests are sent one at a time; a client is not shared between
// threads.

#include <chrono>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "http/response_headers.hpp"

namespace zelqor::domain {

inline constexpr std::string_view kLookupUserAgent = "zelqor/0.1";

struct LookupClientOptions {
  std::string user_agent;  // empty: no User-Agent header
  // Bounds each whole request: connection, redirects, head and body together.
  std::chrono::milliseconds timeout{std::chrono::seconds(12)};
  // Redirects followed per request; one more fails the request.
  long max_redirects = 5;
  // A body longer than this fails the request.
  std::uint64_t max_body_bytes = 5 * 1024 * 1024;
  // libcurl "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT" entries: tests send a probed host's
  // connections to a fixture server on 127.0.0.1.
  std::vector<std::string> connect_to;
  // Aborts the request in flight (libcurl looks at least once a second) and fails every later one
  // at once.
  std::stop_token stop;
};

// What domain lookup calls send: the user agent of the lookup client, 12 seconds, 5 redirects.
LookupClientOptions default_lookup_client_options();

enum class RequestMethod { Get, Head };

struct LookupRequest {
  RequestMethod method = RequestMethod::Get;
  std::string url;
  std::vector<std::string> headers;  // "name: value" lines
  // False: the transfer ends at the response head and no body byte is kept.
  bool read_body = true;
};

struct LookupResponse {
  std::uint16_t status_code = 0;
  std::string effective_url;  // the address that answered, after redirects
  http::ResponseHeaders headers;  // of the final response
  std::string body;
};

// Why a request got no response: the HTTP library's own description, and whether the request ran
// out of its time.
struct LookupFailure {
  explicit LookupFailure(std::string text, bool out_of_time = false)
      : message(std::move(text)), timed_out(out_of_time) {}

  std::string message;
  bool timed_out = false;
};

class LookupClient {
 public:
  // The error is the HTTP library's own description.
  static Result<LookupClient, std::string> build(LookupClientOptions options);

  LookupClient(LookupClient&&) noexcept;
  LookupClient& operator=(LookupClient&&) noexcept;
  ~LookupClient();

  // Any HTTP status is a response; the failure says why none came (connection, TLS, time-out,
  // redirect limit, body over the cap).
  [[nodiscard]] Result<LookupResponse, LookupFailure> send(const LookupRequest& request) const;

  [[nodiscard]] const std::stop_token& stop() const { return options_.stop; }

 private:
  struct Handle;
  LookupClient(LookupClientOptions options, std::unique_ptr<Handle> handle);

  LookupClientOptions options_;
  std::unique_ptr<Handle> handle_;
};

}  // namespace zelqor::domain

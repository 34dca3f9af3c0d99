#pragma once

// One libcurl transfer, the part every HTTP client of the program shares: the common options
// (http and https only, no signals, a whole-transfer time-out), callbacks that never let an
// exception unwind through libcurl, the head parsed into fields under a cap, the body kept under a
// cap (an announced length over it stops the transfer before the body), stop requests and
// interruptions, and, when given, the address policy that judges each connection's peer before
// its socket opens. The caller adds its own options (method, request headers, redirects, agent)
// and words the outcome in its own texts. When the transfer ends its handle is reset, so nothing
// of this call (buffers, lists, callback data) stays attached to it; open connections are kept
// for the handle's next transfer.

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "http/curl_handles.hpp"
#include "http/peer_address.hpp"
#include "http/response_headers.hpp"

namespace zelqor::http {

// The head of one response may not grow without bound: a server that streams header lines would
// otherwise fill memory until the time-out.
inline constexpr std::size_t kMaxHeadBytes = 256 * 1024;
inline constexpr std::string_view kHeadTooLargeText = "response headers exceed 256 KiB";
// libcurl's own limit on one response header line (CURL_MAX_HTTP_HEADER).
inline constexpr std::string_view kHeaderLineTooLongText = "a response header line exceeds 100 KiB";

// What to do with the body of the response whose head just ended.
enum class BodyPlan {
  Keep,   // read it under the body cap
  Drain,  // read and drop up to the drain limit, then end the transfer (so the connection may be reused)
  Skip,   // end the transfer at its first body byte: the head was all that was wanted
};

struct TransferSettings {
  std::string url;
  // Bounds the whole transfer, connection included.
  std::chrono::milliseconds timeout{std::chrono::seconds(30)};
  // Inclusive: a body of exactly this many (decoded) bytes is kept.
  std::uint64_t max_body_bytes = 0;
  std::size_t drain_limit = 64 * 1024;
  std::stop_token stop;
  // Asked during the transfer, at most every 100 ms: true ends it like a stop request. May be empty.
  std::function<bool()> interrupted;
  // Judges the peer of each connection before its socket opens. Empty: every peer is admitted.
  PeerAddressPolicy peer_policy;
  // Decides at the end of the final head what becomes of the body. Empty: Keep.
  std::function<BodyPlan(std::uint16_t status, const ResponseHeaders& headers)> plan_body;
  // True when the caller lets libcurl follow redirects: the head of a redirect is then followed
  // by the next response's, and only the last head is kept.
  bool follows_redirects = false;
};

enum class TransferStop {
  None,
  HeadTooLarge,       // the head passed kMaxHeadBytes
  AnnouncedTooLarge,  // the Content-Length of a kept body is over the cap
  BodyTooLarge,       // the body grew past the cap
  Cancelled,          // a stop request or an interruption
  Drained,            // a drained body passed the drain limit: a success
  Skipped,            // the body of a Skip plan began: a success
  Failed,             // a callback failed; `failure` says why
};

struct TransferOutcome {
  CURLcode code = CURLE_OK;
  TransferStop stop = TransferStop::None;
  // libcurl's error text for `code`, or its description of the code; empty for CURLE_OK.
  std::string error_text;
  std::string failure;
  bool status_line_seen = false;
  bool head_complete = false;
  // The last peer address the policy refused, if any.
  std::optional<std::string> refused_peer;
  std::uint16_t status_code = 0;  // the final response's, as libcurl reports it
  std::string effective_url;      // the address that answered, after redirects libcurl followed
  ResponseHeaders headers;        // of the final response
  std::string body;

  // Ended by the transfer's own decision, not by a fault.
  [[nodiscard]] bool ended_on_purpose() const {
    return stop == TransferStop::Drained || stop == TransferStop::Skipped;
  }
};

class Transfer {
 public:
  // Resets `handle` (keeping its connections) and sets the common options on it.
  Transfer(CURL* handle, TransferSettings settings);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // One more option; the first one libcurl refuses fails perform() before anything is sent.
  template <typename T>
  Transfer& set(CURLoption option, T value) {
    remember(curl_easy_setopt(handle_, option, value));
    return *this;
  }
  // A list option (request headers, connect-to entries); the transfer keeps the list alive.
  Transfer& set_list(CURLoption option, const std::vector<std::string>& items);

  // Runs the transfer once. The error is the text of an option that could not be set.
  Result<TransferOutcome, std::string> perform();

 private:
  static size_t on_header(char* data, size_t size, size_t count, void* self) noexcept;
  static size_t on_body(char* data, size_t size, size_t count, void* self) noexcept;
  static curl_socket_t on_open_socket(void* self, curlsocktype purpose, curl_sockaddr* address) noexcept;
  static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept;

  template <typename Step>
  bool guarded(const Step& step) noexcept;
  void record_failure(const char* what) noexcept;
  void remember(CURLcode code);
  bool stop_requested();
  bool header_line(std::string_view raw);
  bool end_of_head();
  bool body_chunk(std::string_view chunk);
  [[nodiscard]] std::optional<std::uint64_t> announced_length() const;

  CURL* handle_;
  TransferSettings settings_;
  CURLcode option_error_ = CURLE_OK;
  std::vector<CurlList> lists_;
  char error_text_[CURL_ERROR_SIZE] = {};
  TransferOutcome outcome_;
  long status_ = 0;  // of the head being read
  BodyPlan plan_ = BodyPlan::Keep;
  std::size_t head_bytes_ = 0;
  std::size_t drained_ = 0;
  std::chrono::steady_clock::time_point last_interruption_check_{};
};

}  // namespace zelqor::http

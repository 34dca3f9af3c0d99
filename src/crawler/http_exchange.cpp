#include "crawler/http_exchange.hpp"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <utility>

#include "base/text.hpp"
#include "crawler/ascii.hpp"
#include "crawler/curl_handles.hpp"

namespace zelqor::crawler {
namespace {

// A redirect's own body is read and dropped so that the connection can be reused; past this
// many bytes the transfer is cut instead.
constexpr std::size_t kRedirectBodyDrainLimit = 64 * 1024;
constexpr std::size_t kUnknownLengthReserve = 64 * 1024;
// The head of one response may not grow without bound either: a server that streams header
// lines would otherwise fill memory until the time-out.
constexpr std::size_t kMaxHeadBytes = 256 * 1024;
constexpr std::chrono::milliseconds kInterruptionInterval{100};

bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string_view strip_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

std::optional<std::uint64_t> parse_decimal(std::string_view digits) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  return value;
}

// The address of one connection attempt. libcurl's curl_sockaddr declares a plain sockaddr but
// stores the whole address of `addrlen` bytes there, so it is copied out by that length.
std::optional<PeerAddress> peer_address_of(const curl_sockaddr& address) {
  sockaddr_storage storage{};
  if (address.addrlen > sizeof storage) return std::nullopt;
  std::memcpy(&storage, &address.addr, address.addrlen);
  if (address.family == AF_INET && address.addrlen >= sizeof(sockaddr_in)) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(storage);
    const auto* octets = reinterpret_cast<const std::uint8_t*>(&in.sin_addr);
    return PeerAddress::v4(octets[0], octets[1], octets[2], octets[3]);
  }
  if (address.family == AF_INET6 && address.addrlen >= sizeof(sockaddr_in6)) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(storage);
    std::array<std::uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), &in6.sin6_addr, bytes.size());
    return PeerAddress::v6(bytes);
  }
  return std::nullopt;
}

// State shared with the libcurl callbacks of one exchange.
class ExchangeState {
 public:
  enum class Stop { None, HeadTooLarge, AnnouncedTooLarge, BodyTooLarge, Cancelled, RedirectDrained, Failed };

  explicit ExchangeState(const ExchangeRequest& request) : request_(request) {}

  // libcurl's callbacks. An exception never crosses libcurl's C frames: it ends the transfer as a
  // failure whose text the exchange reports.
  static size_t on_header(char* data, size_t size, size_t count, void* self) noexcept {
    auto* state = static_cast<ExchangeState*>(self);
    return state->guarded([&] { return state->header_line({data, size * count}); }) ? size * count : 0;
  }
  static size_t on_body(char* data, size_t size, size_t count, void* self) noexcept {
    auto* state = static_cast<ExchangeState*>(self);
    return state->guarded([&] { return state->body_chunk({data, size * count}); }) ? size * count : 0;
  }
  // Opens the socket of one connection attempt once the peer policy has admitted its address.
  // Refusing returns CURL_SOCKET_BAD: libcurl tries the name's next address or fails the transfer
  // without having sent a packet to the refused one.
  static curl_socket_t on_open_socket(void* self, curlsocktype purpose, curl_sockaddr* address) noexcept {
    auto* state = static_cast<ExchangeState*>(self);
    curl_socket_t socket = CURL_SOCKET_BAD;
    state->guarded([&] {
      std::optional<PeerAddress> peer = peer_address_of(*address);
      if (purpose != CURLSOCKTYPE_IPCXN || !peer || !(*state->request_.peer_policy)(*peer)) {
        state->refused_peer_ = peer ? peer->to_string() : std::string("an address of another family");
      } else {
        socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
      }
      return true;
    });
    return socket;
  }
  static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
    auto* state = static_cast<ExchangeState*>(self);
    return state->guarded([&] { return !state->stop_requested(); }) ? 0 : 1;
  }

  [[nodiscard]] Stop stop_reason() const { return stop_; }
  [[nodiscard]] bool status_line_seen() const { return status_line_seen_; }
  [[nodiscard]] const std::string& failure() const { return failure_; }
  // The last peer address the policy refused, if any.
  [[nodiscard]] const std::optional<std::string>& refused_peer() const { return refused_peer_; }
  [[nodiscard]] bool head_complete() const { return head_complete_; }
  Exchange& exchange() { return exchange_; }

 private:
  template <typename Step>
  bool guarded(const Step& step) noexcept {
    try {
      return step();
    } catch (const std::exception& error) {
      record_failure(error.what());
    } catch (...) {
      record_failure("unexpected error");
    }
    return false;
  }

  void record_failure(const char* what) noexcept {
    stop_ = Stop::Failed;
    try {
      failure_ = what;
    } catch (...) {
      failure_.clear();  // the reason cannot be kept; the transfer still ends
    }
  }

  // A stop request, or the caller's interruption (asked at most every 100 ms).
  bool stop_requested() {
    if (request_.stop.stop_requested()) {
      stop_ = Stop::Cancelled;
      return true;
    }
    if (!request_.interrupted) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_interruption_check_ < kInterruptionInterval) return false;
    last_interruption_check_ = now;
    if (!request_.interrupted()) return false;
    stop_ = Stop::Cancelled;
    return true;
  }

  // One header line of some response: a status line, a field, or the blank line ending a head.
  // Interim (1xx) heads and redirects come before the final one, so a status line starts over.
  bool header_line(std::string_view raw) {
    std::string_view line = strip_line_end(raw);
    if (head_complete_) return true;  // trailers of a chunked body
    if (line.starts_with("HTTP/")) {
      status_line_seen_ = true;
      exchange_.headers.clear();
      head_bytes_ = 0;
      status_ = parse_status(line);
      return true;
    }
    head_bytes_ += raw.size();
    if (head_bytes_ > kMaxHeadBytes) {
      stop_ = Stop::HeadTooLarge;
      return false;
    }
    if (line.empty()) return end_of_head();
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return true;
    exchange_.headers.add(std::string(line.substr(0, colon)), std::string(trim_ows(line.substr(colon + 1))));
    return true;
  }

  static long parse_status(std::string_view status_line) {
    std::size_t space = status_line.find(' ');
    if (space == std::string_view::npos) return 0;
    std::string_view code = status_line.substr(space + 1, 3);
    return static_cast<long>(parse_decimal(code).value_or(0));
  }

  bool end_of_head() {
    if (status_ >= 100 && status_ < 200) return true;  // an interim response; the real one follows
    head_complete_ = true;
    if (is_redirect_status(status_)) {
      if (auto location = exchange_.headers.first("Location")) {
        auto target = url::Url::parse(text::decode_utf8_lossy(*location), &request_.url);
        if (target.ok()) {
          exchange_.redirect_to = std::move(target).value();
          return true;
        }
      }
    }
    std::optional<std::uint64_t> announced = announced_length();
    if (announced && *announced > request_.body_limit.max_bytes) {
      stop_ = Stop::AnnouncedTooLarge;
      return false;
    }
    exchange_.body.reserve(announced ? static_cast<std::size_t>(*announced) : kUnknownLengthReserve);
    return true;
  }

  // The Content-Length when it is the exact size of the body we will read: a body that is
  // neither content-encoded (curl decodes it) nor chunked.
  [[nodiscard]] std::optional<std::uint64_t> announced_length() const {
    const ResponseHeaders& headers = exchange_.headers;
    if (headers.first("Transfer-Encoding")) return std::nullopt;
    if (auto encoding = headers.first("Content-Encoding")) {
      if (!equals_ignoring_ascii_case(trim_ows(*encoding), "identity")) return std::nullopt;
    }
    auto length = headers.first("Content-Length");
    return length ? parse_decimal(*length) : std::nullopt;
  }

  bool body_chunk(std::string_view chunk) {
    if (exchange_.redirect_to) {
      drained_ += chunk.size();
      if (drained_ <= kRedirectBodyDrainLimit) return true;
      stop_ = Stop::RedirectDrained;
      return false;
    }
    if (exchange_.body.size() + chunk.size() > request_.body_limit.max_bytes) {
      stop_ = Stop::BodyTooLarge;
      return false;
    }
    exchange_.body.append(chunk);
    return true;
  }

  const ExchangeRequest& request_;
  Exchange exchange_;
  long status_ = 0;
  bool status_line_seen_ = false;
  bool head_complete_ = false;
  std::size_t drained_ = 0;
  std::size_t head_bytes_ = 0;
  Stop stop_ = Stop::None;
  std::string failure_;
  std::chrono::steady_clock::time_point last_interruption_check_{};
  std::optional<std::string> refused_peer_;
};

// Sets one option; the first failure is kept, for the exchange to report before it sends.
class Options {
 public:
  explicit Options(CURL* handle) : handle_(handle) {}
  template <typename T>
  Options& set(CURLoption option, T value) {
    if (const CURLcode code = curl_easy_setopt(handle_, option, value); code != CURLE_OK && first_error_ == CURLE_OK) {
      first_error_ = code;
    }
    return *this;
  }
  [[nodiscard]] CURLcode first_error() const { return first_error_; }

 private:
  CURL* handle_;
  CURLcode first_error_ = CURLE_OK;
};

}  // namespace

Result<Exchange, FetchError> perform_exchange(const ExchangeRequest& request) {
  CurlEasy fresh;
  CURL* handle = static_cast<CURL*>(request.handle);
  if (handle != nullptr) {
    curl_easy_reset(handle);  // keeps its connections
  } else {
    fresh.reset(curl_easy_init());
    if (!fresh) return fail(FetchError::network("unable to create a transfer handle"));
    handle = fresh.get();
  }
  ExchangeState state(request);
  char error_text[CURL_ERROR_SIZE] = {};
  std::string user_agent(request.user_agent);
  long timeout_ms = std::max<long>(1, static_cast<long>(request.timeout.count()));

  const std::string& url = request.url.href();
  if (url.size() > kMaxUrlBytes) return fail(FetchError::network(std::string(kUrlTooLongText)));

  Options options(handle);
  options.set(CURLOPT_URL, url.c_str())
      .set(CURLOPT_SHARE, static_cast<CURLSH*>(request.share))
      .set(CURLOPT_NOSIGNAL, 1L)
      .set(CURLOPT_HTTPGET, 1L)
      .set(CURLOPT_PROTOCOLS_STR, "http,https")
      .set(CURLOPT_FOLLOWLOCATION, 0L)
      .set(CURLOPT_USERAGENT, user_agent.c_str())
      .set(CURLOPT_ACCEPT_ENCODING, "gzip")
      .set(CURLOPT_TIMEOUT_MS, timeout_ms)
      .set(CURLOPT_CONNECTTIMEOUT_MS, timeout_ms)
      .set(CURLOPT_ERRORBUFFER, error_text)
      .set(CURLOPT_HEADERFUNCTION, &ExchangeState::on_header)
      .set(CURLOPT_HEADERDATA, &state)
      .set(CURLOPT_WRITEFUNCTION, &ExchangeState::on_body)
      .set(CURLOPT_WRITEDATA, &state)
      .set(CURLOPT_NOPROGRESS, 0L)
      .set(CURLOPT_XFERINFOFUNCTION, &ExchangeState::on_progress)
      .set(CURLOPT_XFERINFODATA, &state);
  if (request.peer_policy != nullptr) {
    options.set(CURLOPT_OPENSOCKETFUNCTION, &ExchangeState::on_open_socket).set(CURLOPT_OPENSOCKETDATA, &state);
  }
  // An empty proxy text overrides the environment's proxy variables.
  if (!request.use_environment_proxy) options.set(CURLOPT_PROXY, "");
  if (options.first_error() != CURLE_OK) {
    return fail(FetchError::network(std::string("the request could not be prepared: ") +
                                    curl_easy_strerror(options.first_error())));
  }

  CURLcode code = curl_easy_perform(handle);
  switch (state.stop_reason()) {
    case ExchangeState::Stop::HeadTooLarge:
      return fail(FetchError::network("response headers exceed 256 KiB"));
    case ExchangeState::Stop::AnnouncedTooLarge:
      return fail(FetchError::network(std::string(request.body_limit.announced_too_large)));
    case ExchangeState::Stop::BodyTooLarge:
      return fail(FetchError::network(std::string(request.body_limit.decoded_too_large)));
    case ExchangeState::Stop::Cancelled:
      return fail(FetchError::network("request cancelled"));
    case ExchangeState::Stop::Failed:
      return fail(FetchError::network("the response could not be read: " + state.failure()));
    case ExchangeState::Stop::RedirectDrained:
      code = CURLE_OK;
      break;
    case ExchangeState::Stop::None:
      break;
  }

  Exchange& exchange = state.exchange();
  bool reading_body = state.head_complete() && !exchange.redirect_to;
  // A refused address fails the transfer only when no other address of the name was admitted.
  if (code != CURLE_OK && state.refused_peer() && !state.head_complete()) {
    return fail(FetchError::peer_refused("connection to " + *state.refused_peer() + " refused by the address policy"));
  }
  if (code != CURLE_OK) {
    if (code == CURLE_OPERATION_TIMEDOUT && !reading_body) return fail(FetchError::timeout());
    // libcurl refuses a header line longer than its own limit, and says "Out of memory" for it.
    if (code == CURLE_OUT_OF_MEMORY && state.status_line_seen() && !state.head_complete()) {
      return fail(FetchError::network(std::string(kHeaderLineTooLongText)));
    }
    std::string detail = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
    if (reading_body) return fail(FetchError::network("error reading the response body: " + detail));
    return fail(FetchError::network(std::move(detail)));
  }

  long status = 0;
  if (CURLcode info = curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status); info != CURLE_OK) {
    return fail(FetchError::network(curl_easy_strerror(info)));
  }
  exchange.status_code = static_cast<std::uint16_t>(status);
  return std::move(exchange);
}

}  // namespace zelqor::crawler

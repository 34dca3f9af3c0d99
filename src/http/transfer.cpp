#include "http/transfer.hpp"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <exception>
#include <utility>

#include "base/ascii_case.hpp"

namespace zelqor::http {
namespace {

constexpr std::size_t kUnknownLengthReserve = 64 * 1024;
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

long parse_status(std::string_view status_line) {
  const std::size_t space = status_line.find(' ');
  if (space == std::string_view::npos) return 0;
  return static_cast<long>(parse_decimal(status_line.substr(space + 1, 3)).value_or(0));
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

}  // namespace

Transfer::Transfer(CURL* handle, TransferSettings settings) : handle_(handle), settings_(std::move(settings)) {
  curl_easy_reset(handle_);  // keeps its connections
  const long timeout_ms = std::max<long>(1, static_cast<long>(settings_.timeout.count()));
  set(CURLOPT_URL, settings_.url.c_str())
      .set(CURLOPT_NOSIGNAL, 1L)
      .set(CURLOPT_PROTOCOLS_STR, "http,https")
      .set(CURLOPT_TIMEOUT_MS, timeout_ms)
      .set(CURLOPT_CONNECTTIMEOUT_MS, timeout_ms)
      .set(CURLOPT_ERRORBUFFER, error_text_)
      .set(CURLOPT_HEADERFUNCTION, &Transfer::on_header)
      .set(CURLOPT_HEADERDATA, this)
      .set(CURLOPT_WRITEFUNCTION, &Transfer::on_body)
      .set(CURLOPT_WRITEDATA, this)
      .set(CURLOPT_NOPROGRESS, 0L)
      .set(CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress)
      .set(CURLOPT_XFERINFODATA, this);
  if (settings_.peer_policy) {
    set(CURLOPT_OPENSOCKETFUNCTION, &Transfer::on_open_socket).set(CURLOPT_OPENSOCKETDATA, this);
  }
}

// Nothing of this transfer may stay attached to the handle: its error buffer, lists and callback
// data die with it.
Transfer::~Transfer() { curl_easy_reset(handle_); }

Transfer& Transfer::set_list(CURLoption option, const std::vector<std::string>& items) {
  auto list = string_list(items);
  if (!list.ok()) {
    remember(CURLE_OUT_OF_MEMORY);
    return *this;
  }
  if (!*list) return *this;
  set(option, list->get());
  lists_.push_back(std::move(list).value());
  return *this;
}

void Transfer::remember(CURLcode code) {
  if (code != CURLE_OK && option_error_ == CURLE_OK) option_error_ = code;
}

Result<TransferOutcome, std::string> Transfer::perform() {
  if (option_error_ != CURLE_OK) {
    return fail(std::string("the request could not be prepared: ") + curl_easy_strerror(option_error_));
  }
  // A transfer asked for after the stop would reach its first progress check only once it is
  // under way (a connection opened, a name asked for): it ends before it begins instead.
  if (settings_.stop.stop_requested()) {
    outcome_.stop = TransferStop::Cancelled;
    outcome_.code = CURLE_ABORTED_BY_CALLBACK;
    outcome_.error_text = curl_easy_strerror(outcome_.code);
    outcome_.effective_url = settings_.url;
    return std::move(outcome_);
  }
  outcome_.code = curl_easy_perform(handle_);
  if (outcome_.code != CURLE_OK) {
    outcome_.error_text = error_text_[0] != '\0' ? error_text_ : curl_easy_strerror(outcome_.code);
  }
  long status = 0;
  if (curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK) {
    outcome_.status_code = static_cast<std::uint16_t>(status);
  }
  char* effective_url = nullptr;
  if (curl_easy_getinfo(handle_, CURLINFO_EFFECTIVE_URL, &effective_url) == CURLE_OK && effective_url != nullptr) {
    outcome_.effective_url = effective_url;
  } else {
    outcome_.effective_url = settings_.url;
  }
  return std::move(outcome_);
}

// libcurl's callbacks. An exception never crosses libcurl's C frames: it ends the transfer as a
// failure whose text the outcome carries.
size_t Transfer::on_header(char* data, size_t size, size_t count, void* self) noexcept {
  auto* transfer = static_cast<Transfer*>(self);
  return transfer->guarded([&] { return transfer->header_line({data, size * count}); }) ? size * count : 0;
}

size_t Transfer::on_body(char* data, size_t size, size_t count, void* self) noexcept {
  auto* transfer = static_cast<Transfer*>(self);
  return transfer->guarded([&] { return transfer->body_chunk({data, size * count}); }) ? size * count : 0;
}

// Opens the socket of one connection attempt once the peer policy has admitted its address.
// Refusing returns CURL_SOCKET_BAD: libcurl tries the name's next address or fails the transfer
// without having sent a packet to the refused one.
curl_socket_t Transfer::on_open_socket(void* self, curlsocktype purpose, curl_sockaddr* address) noexcept {
  auto* transfer = static_cast<Transfer*>(self);
  curl_socket_t socket = CURL_SOCKET_BAD;
  transfer->guarded([&] {
    const std::optional<PeerAddress> peer = peer_address_of(*address);
    if (purpose != CURLSOCKTYPE_IPCXN || !peer || !transfer->settings_.peer_policy(*peer)) {
      transfer->outcome_.refused_peer = peer ? peer->to_string() : std::string("an address of another family");
    } else {
      socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    }
    return true;
  });
  return socket;
}

int Transfer::on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
  auto* transfer = static_cast<Transfer*>(self);
  return transfer->guarded([&] { return !transfer->stop_requested(); }) ? 0 : 1;
}

template <typename Step>
bool Transfer::guarded(const Step& step) noexcept {
  try {
    return step();
  } catch (const std::exception& error) {
    record_failure(error.what());
  } catch (...) {
    record_failure("unexpected error");
  }
  return false;
}

void Transfer::record_failure(const char* what) noexcept {
  outcome_.stop = TransferStop::Failed;
  try {
    outcome_.failure = what;
  } catch (...) {
    outcome_.failure.clear();  // the reason cannot be kept; the transfer still ends
  }
}

// A stop request, or the caller's interruption (asked at most every 100 ms).
bool Transfer::stop_requested() {
  if (settings_.stop.stop_requested()) {
    outcome_.stop = TransferStop::Cancelled;
    return true;
  }
  if (!settings_.interrupted) return false;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_interruption_check_ < kInterruptionInterval) return false;
  last_interruption_check_ = now;
  if (!settings_.interrupted()) return false;
  outcome_.stop = TransferStop::Cancelled;
  return true;
}

// One header line of some response: a status line, a field, or the blank line ending a head.
// Interim (1xx) heads, and redirects libcurl follows, come before the final one, so a status line
// starts over; after the final head, lines are trailers of a chunked body.
bool Transfer::header_line(std::string_view raw) {
  const std::string_view line = strip_line_end(raw);
  const bool next_response = !outcome_.head_complete || (settings_.follows_redirects && is_redirect_status(status_));
  if (line.starts_with("HTTP/") && next_response) {
    outcome_.status_line_seen = true;
    outcome_.head_complete = false;
    outcome_.headers.clear();
    head_bytes_ = 0;
    status_ = parse_status(line);
    return true;
  }
  if (outcome_.head_complete) return true;
  head_bytes_ += raw.size();
  if (head_bytes_ > kMaxHeadBytes) {
    outcome_.stop = TransferStop::HeadTooLarge;
    return false;
  }
  if (line.empty()) return end_of_head();
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return true;
  outcome_.headers.add(std::string(line.substr(0, colon)), std::string(trim_ows(line.substr(colon + 1))));
  return true;
}

bool Transfer::end_of_head() {
  if (status_ >= 100 && status_ < 200) return true;  // an interim response; the real one follows
  outcome_.head_complete = true;
  // libcurl reads and drops the body of a redirect it follows.
  if (settings_.follows_redirects && is_redirect_status(status_)) return true;
  plan_ = settings_.plan_body ? settings_.plan_body(static_cast<std::uint16_t>(status_), outcome_.headers)
                              : BodyPlan::Keep;
  if (plan_ != BodyPlan::Keep) return true;
  const std::optional<std::uint64_t> announced = announced_length();
  if (announced && *announced > settings_.max_body_bytes) {
    outcome_.stop = TransferStop::AnnouncedTooLarge;
    return false;
  }
  outcome_.body.reserve(announced ? static_cast<std::size_t>(*announced) : kUnknownLengthReserve);
  return true;
}

// The Content-Length when it is the exact size of the body we will read: a body that is neither
// content-encoded (libcurl decodes it) nor chunked.
std::optional<std::uint64_t> Transfer::announced_length() const {
  const ResponseHeaders& headers = outcome_.headers;
  if (headers.first("Transfer-Encoding")) return std::nullopt;
  if (auto encoding = headers.first("Content-Encoding")) {
    if (!equals_ignoring_ascii_case(trim_ows(*encoding), "identity")) return std::nullopt;
  }
  auto length = headers.first("Content-Length");
  return length ? parse_decimal(*length) : std::nullopt;
}

bool Transfer::body_chunk(std::string_view chunk) {
  if (chunk.empty()) return true;
  switch (plan_) {
    case BodyPlan::Drain:
      drained_ += chunk.size();
      if (drained_ <= settings_.drain_limit) return true;
      outcome_.stop = TransferStop::Drained;
      return false;
    case BodyPlan::Skip:
      outcome_.stop = TransferStop::Skipped;
      return false;
    case BodyPlan::Keep:
      break;
  }
  if (outcome_.body.size() + chunk.size() > settings_.max_body_bytes) {
    outcome_.stop = TransferStop::BodyTooLarge;
    return false;
  }
  outcome_.body.append(chunk);
  return true;
}

}  // namespace zelqor::http

#include "domain/lookup_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <utility>

#include "crawler/curl_handles.hpp"

namespace zelqor::domain {

LookupClientOptions default_lookup_client_options() {
  LookupClientOptions options;
  options.user_agent = std::string(kLookupUserAgent);
  return options;
}

struct LookupClient::Handle {
  crawler::CurlEasy easy;
};

namespace {

// The head of one response may not grow without bound: a server that streams header lines would
// otherwise fill memory until the time-out.
constexpr std::size_t kMaxHeadBytes = 256 * 1024;

struct SlistCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, SlistCleanup>;

// libcurl's process-wide set-up. Since 7.84 it is thread-safe and counted, so it may also run
// from the crawler's client; it is never undone while transfers may still exist.
CURLcode curl_ready() {
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  return result;
}

std::string_view strip_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// What the callbacks of one transfer collect. Every callback catches whatever it throws: an
// exception must never unwind through libcurl.
class Transfer {
 public:
  enum class Stop { None, HeadTooLarge, BodyTooLarge, BodyNotWanted, Failed };

  Transfer(std::uint64_t max_body_bytes, bool read_body) : max_body_bytes_(max_body_bytes), read_body_(read_body) {}

  static size_t on_header(char* data, size_t size, size_t count, void* self) noexcept {
    auto* transfer = static_cast<Transfer*>(self);
    try {
      return transfer->header_line({data, size * count}) ? size * count : 0;
    } catch (...) {
      transfer->stop_ = Stop::Failed;
      return 0;
    }
  }

  static size_t on_body(char* data, size_t size, size_t count, void* self) noexcept {
    auto* transfer = static_cast<Transfer*>(self);
    try {
      return transfer->body_chunk({data, size * count}) ? size * count : 0;
    } catch (...) {
      transfer->stop_ = Stop::Failed;
      return 0;
    }
  }

  [[nodiscard]] Stop stop() const { return stop_; }
  LookupResponse& response() { return response_; }

 private:
  // Each response of the transfer (interim ones and followed redirects too) starts with its status
  // line; only the last head is kept.
  bool header_line(std::string_view raw) {
    const std::string_view line = strip_line_end(raw);
    if (line.starts_with("HTTP/")) {
      response_.headers.clear();
      head_bytes_ = 0;
      return true;
    }
    head_bytes_ += raw.size();
    if (head_bytes_ > kMaxHeadBytes) {
      stop_ = Stop::HeadTooLarge;
      return false;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return true;
    response_.headers.add(std::string(line.substr(0, colon)), std::string(trim_ows(line.substr(colon + 1))));
    return true;
  }

  bool body_chunk(std::string_view chunk) {
    if (chunk.empty()) return true;
    if (!read_body_) {
      stop_ = Stop::BodyNotWanted;
      return false;
    }
    if (response_.body.size() + chunk.size() > max_body_bytes_) {
      stop_ = Stop::BodyTooLarge;
      return false;
    }
    response_.body.append(chunk);
    return true;
  }

  std::uint64_t max_body_bytes_;
  bool read_body_;
  LookupResponse response_;
  std::size_t head_bytes_ = 0;
  Stop stop_ = Stop::None;
};

template <typename T>
void set_option(CURL* handle, CURLoption option, T value) {
  // Options set here are valid for this libcurl; a refused one would show in the transfer itself.
  curl_easy_setopt(handle, option, value);
}

Result<CurlList, std::string> string_list(const std::vector<std::string>& items) {
  CurlList list;
  for (const std::string& item : items) {
    curl_slist* extended = curl_slist_append(list.get(), item.c_str());
    if (extended == nullptr) return fail(std::string("out of memory"));
    (void)list.release();
    list.reset(extended);
  }
  return list;
}

}  // namespace

LookupClient::LookupClient(LookupClientOptions options, std::unique_ptr<Handle> handle)
    : options_(std::move(options)), handle_(std::move(handle)) {}
LookupClient::LookupClient(LookupClient&&) noexcept = default;
LookupClient& LookupClient::operator=(LookupClient&&) noexcept = default;
LookupClient::~LookupClient() = default;

Result<LookupClient, std::string> LookupClient::build(LookupClientOptions options) {
  if (const CURLcode setup = curl_ready(); setup != CURLE_OK) return fail(std::string(curl_easy_strerror(setup)));
  auto handle = std::make_unique<Handle>();
  handle->easy.reset(curl_easy_init());
  if (!handle->easy) return fail(std::string("unable to create a transfer handle"));
  return LookupClient(std::move(options), std::move(handle));
}

Result<LookupResponse, LookupFailure> LookupClient::send(const LookupRequest& request) const {
  CURL* handle = handle_->easy.get();
  // Back to the defaults; the handle keeps its open connections and DNS cache.
  curl_easy_reset(handle);

  const CurlList headers = ZQ_TRY(string_list(request.headers));
  const CurlList connect_to = ZQ_TRY(string_list(options_.connect_to));
  Transfer transfer(options_.max_body_bytes, request.read_body);
  char error_text[CURL_ERROR_SIZE] = {};
  const long timeout_ms = std::max<long>(1, static_cast<long>(options_.timeout.count()));

  set_option(handle, CURLOPT_URL, request.url.c_str());
  set_option(handle, CURLOPT_NOSIGNAL, 1L);
  set_option(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  set_option(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set_option(handle, CURLOPT_FOLLOWLOCATION, 1L);
  set_option(handle, CURLOPT_MAXREDIRS, options_.max_redirects);
  set_option(handle, CURLOPT_TIMEOUT_MS, timeout_ms);
  set_option(handle, CURLOPT_ACCEPT_ENCODING, "gzip");
  if (!options_.user_agent.empty()) set_option(handle, CURLOPT_USERAGENT, options_.user_agent.c_str());
  if (headers) set_option(handle, CURLOPT_HTTPHEADER, headers.get());
  if (connect_to) set_option(handle, CURLOPT_CONNECT_TO, connect_to.get());
  if (request.method == RequestMethod::Head) set_option(handle, CURLOPT_NOBODY, 1L);
  set_option(handle, CURLOPT_ERRORBUFFER, error_text);
  set_option(handle, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  set_option(handle, CURLOPT_HEADERDATA, &transfer);
  set_option(handle, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
  set_option(handle, CURLOPT_WRITEDATA, &transfer);

  const CURLcode code = curl_easy_perform(handle);
  // The handle must not keep pointers to this call's lists and buffer.
  set_option(handle, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  set_option(handle, CURLOPT_CONNECT_TO, static_cast<curl_slist*>(nullptr));
  set_option(handle, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));

  switch (transfer.stop()) {
    case Transfer::Stop::HeadTooLarge:
      return fail(std::string("response headers exceed 256 KiB"));
    case Transfer::Stop::BodyTooLarge:
      return fail("response body exceeds " + std::to_string(options_.max_body_bytes) + " bytes");
    case Transfer::Stop::Failed:
      return fail(std::string("the response could not be read"));
    case Transfer::Stop::BodyNotWanted:
      break;  // the head was all we asked for
    case Transfer::Stop::None:
      if (code != CURLE_OK) {
        return fail(LookupFailure(error_text[0] != '\0' ? error_text : curl_easy_strerror(code),
                                  code == CURLE_OPERATION_TIMEDOUT));
      }
      break;
  }

  LookupResponse& response = transfer.response();
  long status = 0;
  if (const CURLcode info = curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status); info != CURLE_OK) {
    return fail(std::string(curl_easy_strerror(info)));
  }
  response.status_code = static_cast<std::uint16_t>(status);
  char* effective_url = nullptr;
  if (const CURLcode info = curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective_url); info != CURLE_OK) {
    return fail(std::string(curl_easy_strerror(info)));
  }
  response.effective_url = effective_url != nullptr ? effective_url : request.url;
  return std::move(response);
}

}  // namespace zelqor::domain

#include "crawler/http_client.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>
#include <vector>

#include "crawler/http_exchange.hpp"
#include "http/curl_handles.hpp"

namespace zelqor::crawler {

// The caches libcurl shares between the client's transfers, with the locks it asks for, and the
// client's connection pool. libcurl cannot share one connection cache among transfers that run
// at once on several threads (the heap gets corrupted), so the pool is a set of idle easy
// handles, each keeping its own open connections: a request borrows one for its whole time.
class CurlShare {
 public:
  explicit CurlShare(http::CurlShareHandle handle) : handle_(std::move(handle)) {}

  static Result<std::unique_ptr<CurlShare>, std::string> create() {
    http::CurlShareHandle handle(curl_share_init());
    if (!handle) return fail(std::string("unable to create the connection pool"));
    auto share = std::make_unique<CurlShare>(std::move(handle));
    CURLSH* raw = share->handle_.get();
    // The lock functions go in before anything is shared, so that no shared cache is ever used
    // without its lock.
    for (const CURLSHcode code : {curl_share_setopt(raw, CURLSHOPT_LOCKFUNC, &CurlShare::lock),
                                  curl_share_setopt(raw, CURLSHOPT_UNLOCKFUNC, &CurlShare::unlock),
                                  curl_share_setopt(raw, CURLSHOPT_USERDATA, share.get())}) {
      if (code != CURLSHE_OK) return fail(std::string(curl_share_strerror(code)));
    }
    for (curl_lock_data data : {CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
      if (CURLSHcode code = curl_share_setopt(raw, CURLSHOPT_SHARE, data); code != CURLSHE_OK) {
        return fail(std::string(curl_share_strerror(code)));
      }
    }
    return share;
  }

  [[nodiscard]] CURLSH* get() const { return handle_.get(); }

  // An idle easy handle, or none (the exchange then makes its own).
  http::CurlEasy borrow() {
    std::lock_guard lock(idle_mutex_);
    if (idle_.empty()) return http::CurlEasy(curl_easy_init());
    http::CurlEasy handle = std::move(idle_.back());
    idle_.pop_back();
    return handle;
  }
  void give_back(http::CurlEasy handle) {
    if (!handle) return;
    std::lock_guard lock(idle_mutex_);
    idle_.push_back(std::move(handle));
  }

 private:
  // libcurl's callbacks: a lock that cannot be taken cannot be reported to libcurl either, so a
  // failure ends the process here (noexcept) rather than unwinding through libcurl.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) noexcept {
    static_cast<CurlShare*>(self)->mutex_for(data).lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) noexcept {
    static_cast<CurlShare*>(self)->mutex_for(data).unlock();
  }
  std::mutex& mutex_for(curl_lock_data data) {
    return mutexes_[std::clamp<std::size_t>(data, 0, mutexes_.size() - 1)];
  }

  std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
  http::CurlShareHandle handle_;  // cleaned up before the mutexes it may still lock
  std::mutex idle_mutex_;
  std::vector<http::CurlEasy> idle_;  // declared last: cleaned up before the share they use
};

// An easy handle borrowed from the pool for one request and given back when it ends.
class BorrowedHandle {
 public:
  explicit BorrowedHandle(CurlShare& pool) : pool_(pool), handle_(pool.borrow()) {}
  ~BorrowedHandle() { pool_.give_back(std::move(handle_)); }
  BorrowedHandle(const BorrowedHandle&) = delete;
  BorrowedHandle& operator=(const BorrowedHandle&) = delete;

  [[nodiscard]] CURL* get() const { return handle_.get(); }

 private:
  CurlShare& pool_;
  http::CurlEasy handle_;
};

namespace {

bool is_http_scheme(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

}  // namespace

HttpClient::HttpClient(HttpClientOptions options, std::unique_ptr<CurlShare> share)
    : options_(std::move(options)), share_(std::move(share)) {
  // The agent becomes a header line of every request: a line break in it would start a header of
  // its own. Settings refuse such agents, but one stored earlier is still used, without them.
  std::erase_if(options_.user_agent, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

HttpClient::~HttpClient() = default;

Result<HttpResponse, FetchError> HttpClient::get(const url::Url& url, const RequestLimits& limits,
                                                 std::stop_token stop, const Interruption& interrupted) const {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const std::chrono::milliseconds timeout =
      std::min(limits.timeout.value_or(options_.request_timeout), options_.request_timeout);
  const Clock::time_point deadline = start + timeout;

  if (!is_http_scheme(url.scheme())) {
    return fail(FetchError::network("unsupported URL scheme: " + std::string(url.scheme())));
  }
  url::Url current = url;
  const BorrowedHandle handle(*share_);
  for (std::uint32_t redirects = 0;; ++redirects) {
    auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (remaining.count() <= 0) return fail(FetchError::timeout());
    ExchangeRequest request{current,
                            options_.user_agent,
                            remaining,
                            limits.body,
                            stop,
                            interrupted,
                            share_->get(),
                            handle.get(),
                            options_.peer_policy ? &options_.peer_policy : nullptr,
                            options_.use_environment_proxy};
    Exchange exchange = ZQ_TRY(perform_exchange(request));
    if (exchange.redirect_to) {
      if (redirects == options_.max_redirects) {
        return fail(FetchError::network("too many redirects (more than " +
                                        std::to_string(options_.max_redirects) + ")"));
      }
      if (!is_http_scheme(exchange.redirect_to->scheme())) {
        return fail(FetchError::network("redirect to a URL that is not http or https"));
      }
      if (exchange.redirect_to->href().size() > kMaxUrlBytes) {
        return fail(FetchError::network("redirect to a URL longer than 64 KiB"));
      }
      current = std::move(*exchange.redirect_to);
      continue;
    }
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    return HttpResponse{std::move(current), exchange.status_code, std::move(exchange.headers),
                        std::move(exchange.body), static_cast<std::uint64_t>(elapsed.count())};
  }
}

Result<std::shared_ptr<HttpClient>, std::string> build_http_client(HttpClientOptions options) {
  ZQ_TRY_STATUS(http::curl_ready());
  std::unique_ptr<CurlShare> share = ZQ_TRY(CurlShare::create());
  return std::make_shared<HttpClient>(std::move(options), std::move(share));
}

Result<std::shared_ptr<HttpClient>, std::string> build_http_client(std::string_view user_agent) {
  return build_http_client(HttpClientOptions{std::string(user_agent)});
}

}  // namespace zelqor::crawler

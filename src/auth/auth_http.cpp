#include "auth/auth_http.hpp"

#include <curl/curl.h>

#include <array>

namespace zelqor::auth {

struct AuthHttpClient::Handle {
  struct Cleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
  };
  std::unique_ptr<CURL, Cleanup> curl;
};

namespace {

CURLcode curl_global_setup() {
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  return result;
}

// Called from libcurl's C code: nothing may unwind through it. A chunk that cannot be kept ends
// the transfer with a write error instead.
std::size_t append_body(char* data, std::size_t size, std::size_t count, void* target) noexcept {
  try {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
  } catch (...) {
    return 0;
  }
}

int check_stop(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
  return static_cast<const std::stop_token*>(stop)->stop_requested() ? 1 : 0;
}

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
};

}  // namespace

AuthHttpClient::AuthHttpClient(std::unique_ptr<Handle> handle, std::chrono::milliseconds timeout)
    : handle_(std::move(handle)), timeout_(timeout) {}
AuthHttpClient::AuthHttpClient(AuthHttpClient&&) noexcept = default;
AuthHttpClient& AuthHttpClient::operator=(AuthHttpClient&&) noexcept = default;
AuthHttpClient::~AuthHttpClient() = default;

Result<AuthHttpClient, std::string> AuthHttpClient::build(std::chrono::milliseconds timeout) {
  if (const CURLcode setup = curl_global_setup(); setup != CURLE_OK) return fail(std::string(curl_easy_strerror(setup)));
  auto handle = std::make_unique<Handle>();
  handle->curl.reset(curl_easy_init());
  if (!handle->curl) return fail(std::string("curl_easy_init failed"));
  return AuthHttpClient(std::move(handle), timeout);
}

Result<HttpReply, std::string> AuthHttpClient::post_form(const std::string& url, std::string_view body,
                                                         std::stop_token stop) {
  return perform(url, &body, std::move(stop));
}

Result<HttpReply, std::string> AuthHttpClient::get(const std::string& url, std::stop_token stop) {
  return perform(url, nullptr, std::move(stop));
}

Result<HttpReply, std::string> AuthHttpClient::perform(const std::string& url, const std::string_view* form_body,
                                                       std::stop_token stop) {
  CURL* curl = handle_->curl.get();
  curl_easy_reset(curl);
  HttpReply reply;
  std::array<char, CURL_ERROR_SIZE> error_buffer{};
  HeaderList headers;

  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer.data());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &append_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &check_stop);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &stop);
  if (form_body != nullptr) {
    headers.list = curl_slist_append(headers.list, "content-type: application/x-www-form-urlencoded");
    if (headers.list == nullptr) return fail(std::string("out of memory"));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form_body->size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form_body->data());
  }

  const CURLcode result = curl_easy_perform(curl);
  if (result != CURLE_OK) {
    if (result == CURLE_ABORTED_BY_CALLBACK) return fail(std::string("request cancelled"));
    return fail(error_buffer[0] != '\0' ? std::string(error_buffer.data()) : std::string(curl_easy_strerror(result)));
  }
  if (const CURLcode info = curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status); info != CURLE_OK) {
    return fail(std::string(curl_easy_strerror(info)));
  }
  return reply;
}

}  // namespace zelqor::auth

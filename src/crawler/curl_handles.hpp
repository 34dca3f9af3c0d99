#pragma once

// Owning handles for libcurl objects. Only the crawler's .cpp files include this header, so curl
// stays out of the public interface.

#include <curl/curl.h>

#include <memory>

namespace zelqor::crawler {

struct CurlEasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;

struct CurlShareCleanup {
  void operator()(CURLSH* handle) const { curl_share_cleanup(handle); }
};
using CurlShareHandle = std::unique_ptr<CURLSH, CurlShareCleanup>;

}  // namespace zelqor::crawler

#pragma once

// Owning handles for libcurl objects, and libcurl's process-wide set-up. Only .cpp files of the
// HTTP clients include this header, so curl stays out of their public interfaces.

#include <curl/curl.h>

#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace zelqor::http {

struct CurlEasyCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;

struct CurlShareCleanup {
  void operator()(CURLSH* handle) const { curl_share_cleanup(handle); }
};
using CurlShareHandle = std::unique_ptr<CURLSH, CurlShareCleanup>;

struct CurlListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListCleanup>;

// libcurl's process-wide set-up, the one place it happens: once, on the first call, and never
// undone (other threads may still hold transfers when the process ends). Every client asks it
// before it makes its first handle; the error is libcurl's description.
Status<std::string> curl_ready();

// A fresh easy handle once libcurl is set up; the error is libcurl's description.
Result<CurlEasy, std::string> make_easy_handle();

// A libcurl list of the texts, in order (none for an empty vector).
Result<CurlList, std::string> string_list(const std::vector<std::string>& items);

}  // namespace zelqor::http

/*
 * Makes libcurl's owning handles: a one-time global set-up whose outcome every later call repeats,
 * fresh easy handles after it, and lists built one text at a time.
 */
#include "http/curl_handles.hpp"

namespace zelqor::http {

Status<std::string> curl_ready() {
  // A function-local static, so curl_global_init runs once even with threads racing, and a failed
  // result is reported on every call.
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (result != CURLE_OK) return fail(std::string(curl_easy_strerror(result)));
  return {};
}

Result<CurlEasy, std::string> make_easy_handle() {
  ZQ_TRY_STATUS(curl_ready());
  CurlEasy handle(curl_easy_init());
  if (!handle) return fail(std::string("unable to create a transfer handle"));
  return handle;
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

}  // namespace zelqor::http

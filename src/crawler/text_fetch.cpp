/*
 * Makes one GET and keeps the body only when the request succeeds with a 2xx status, decoding it
 * as UTF-8 with invalid sequences replaced; any other outcome gives none.
 */
#include "crawler/text_fetch.hpp"

#include <utility>

#include "base/http_status.hpp"
#include "base/text.hpp"

namespace zelqor::crawler {

std::optional<std::string> fetch_success_text(const HttpClient& client, const url::Url& url,
                                              const RequestLimits& limits, std::stop_token stop,
                                              const Interruption& interrupted) {
  auto response = client.get(url, limits, std::move(stop), interrupted);
  if (!response.ok() || !is_success_status(response->status_code)) return std::nullopt;
  return text::decode_utf8_lossy(response->body);
}

}  // namespace zelqor::crawler

#include "crawler/page_fetch.hpp"

#include <utility>

#include "base/text.hpp"

namespace zelqor::crawler {

Result<FetchedPage, FetchError> fetch_page(const HttpClient& client, const url::Url& url,
                                           std::stop_token stop, const Interruption& interrupted) {
  HttpResponse response = ZQ_TRY(client.get(url, kPageRequest, std::move(stop), interrupted));
  return FetchedPage{
      url,
      std::move(response.final_url),
      response.status_code,
      response.headers.first_visible_ascii("Content-Type"),
      response.headers.joined_visible_ascii("X-Robots-Tag"),
      response.headers.joined_visible_ascii("Link"),
      text::decode_utf8_lossy(response.body),
      response.body.size(),
      response.elapsed_ms,
  };
}

}  // namespace zelqor::crawler

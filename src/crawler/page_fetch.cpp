/*
 * Fetches one page under the page request limits and repackages the response as a FetchedPage. A
 * failed request returns its FetchError through ZQ_TRY before any conversion.
 */
#include "crawler/page_fetch.hpp"

#include <string>
#include <utility>

#include "base/text.hpp"

namespace zelqor::crawler {

Result<FetchedPage, FetchError> fetch_page(const HttpClient& client, const url::Url& url,
                                           std::stop_token stop, const Interruption& interrupted) {
  HttpResponse response = ZQ_TRY(client.get(url, kPageRequest, std::move(stop), interrupted));
  // Measured before the body is moved or re-decoded, so html_bytes is the size received, not the
  // size after invalid sequences are replaced.
  const std::size_t body_bytes = response.body.size();
  // Almost every page is valid UTF-8 already: its body becomes the text as it is, uncopied.
  std::string text = text::is_valid_utf8(response.body) ? std::move(response.body)
                                                        : text::decode_utf8_lossy(response.body);
  return FetchedPage{
      url,
      std::move(response.final_url),
      response.status_code,
      response.headers.first_visible_ascii("Content-Type"),
      response.headers.joined_visible_ascii("X-Robots-Tag"),
      response.headers.joined_visible_ascii("Link"),
      std::move(text),
      body_bytes,
      response.elapsed_ms,
  };
}

}  // namespace zelqor::crawler

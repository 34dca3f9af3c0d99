/*
 * Fetches one crawl URL and returns a CrawledPage in every case: a failed fetch sets fetch_error
 * and no response fields, a non-HTML response gets a skip text, and an HTML response without an
 * error status is extracted under a budget that checks the stop token and interruption. Response
 * details are copied into the record for every completed fetch.
 */
#include "crawler/crawl_page.hpp"

#include <utility>

#include "base/http_status.hpp"
#include "crawler/ascii.hpp"
#include "crawler/page_extraction.hpp"
#include "crawler/page_fetch.hpp"

namespace zelqor::crawler {
namespace {

std::string fetch_error_text(const FetchError& error) {
  if (error.is_timeout()) return "Request timed out after 30 seconds.";
  return "Network error: " + error.message();
}

}  // namespace

bool is_html_content_type(const std::optional<std::string>& content_type) {
  // A missing Content-Type counts as HTML, so such a page is still extracted.
  if (!content_type) return true;
  std::string lowered = ascii_lowercase(*content_type);
  return lowered.find("text/html") != std::string::npos || lowered.find("application/xhtml") != std::string::npos;
}

CrawledPage fetch_crawl_page(std::shared_ptr<const HttpClient> client, url::Url url, std::uint32_t depth,
                             bool in_sitemap, std::stop_token stop, const Interruption& interrupted) {
  auto fetched = fetch_page(*client, url, stop, interrupted);
  CrawledPage record{std::move(url)};
  record.depth = depth;
  record.in_sitemap = in_sitemap;
  if (!fetched.ok()) {
    record.fetch_error = fetch_error_text(fetched.error());
    return record;
  }

  FetchedPage& page = fetched.value();
  if (!is_html_content_type(page.content_type)) {
    // Reaching this branch means content_type is present, since an absent one counts as HTML.
    record.fetch_error = "Skipped non-HTML content (" + *page.content_type + ")";
  } else if (!is_error_status(page.status_code)) {
    ParseBudget budget;
    budget.interrupted = [&stop, &interrupted] { return stop.stop_requested() || (interrupted && interrupted()); };
    record.parsed = extract_page(page.body, page.final_url, budget);
    if (!record.parsed) record.fetch_error = std::string(kExtractionStoppedText);
  }
  record.final_url = std::move(page.final_url);
  record.status_code = page.status_code;
  record.content_type = std::move(page.content_type);
  record.x_robots_tag = std::move(page.x_robots_tag);
  record.link_header = std::move(page.link_header);
  record.response_ms = page.response_ms;
  record.html_bytes = page.html_bytes;
  return record;
}

}  // namespace zelqor::crawler

/*
 * Runs one discovery visit: it fetches the candidate, turns a failed fetch or an error status into
 * failure text, then parses the body twice under one stop-aware budget. The first parse looks for
 * a link to the target host; the second collects same-site links. Each early return leaves `check`
 * empty and `outcome` as text.
 */
#include "backlinks/discovery_visit.hpp"

#include <utility>

#include <fmt/format.h>

#include "base/http_status.hpp"
#include "crawler/page_extraction.hpp"
#include "crawler/page_fetch.hpp"

namespace zelqor::backlinks {

PageVisit visit_discovery_page(const DiscoveryCandidate& candidate, const crawler::HttpClient& client,
                               std::string_view target_host, std::stop_token stop) {
  PageVisit visit{candidate.url.href(), candidate.depth, std::string(), std::nullopt};
  auto page = crawler::fetch_page(client, candidate.url, stop);
  if (!page.ok()) {
    visit.outcome = source_fetch_error_text(page.error());
    return visit;
  }
  if (is_error_status(page->status_code)) {
    visit.outcome = source_status_error_text(page->status_code);
    return visit;
  }
  // The link finder compares only the host of this URL, so the scheme and path here are fixed.
  auto target = url::Url::parse(fmt::format("https://{}/", target_host));
  if (!target.ok()) {
    visit.outcome = std::string(kInvalidTargetHostDetail);
    return visit;
  }
  // A stop reaches the parses too, so an ending application never waits on a hostile page.
  crawler::ParseBudget budget;
  budget.interrupted = [&stop] { return stop.stop_requested(); };
  SourceCheck check = find_backlink_in_html(page->body, page->final_url, *target, page->status_code, budget);
  if (check.status == BacklinkStatus::Live || check.status == BacklinkStatus::Nofollow) visit.check = std::move(check);
  // A link found above stays in `check` even when this parse then fails.
  std::optional<crawler::ParsedPage> extracted = crawler::extract_page(page->body, page->final_url, budget);
  if (!extracted) {
    visit.outcome = std::string("Network error: request cancelled");
    return visit;
  }
  visit.outcome = std::move(extracted->internal_links);
  return visit;
}

}  // namespace zelqor::backlinks

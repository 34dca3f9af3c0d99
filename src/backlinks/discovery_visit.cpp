#include "backlinks/discovery_visit.hpp"

#include <utility>

#include <fmt/format.h>

#include "crawler/page_extraction.hpp"
#include "crawler/page_fetch.hpp"

namespace zelqor::backlinks {

PageVisit visit_discovery_page(const DiscoveryCandidate& candidate, const crawler::HttpClient& client,
                               std::string_view target_host, std::stop_token stop) {
  PageVisit visit{candidate.url.href(), candidate.depth, std::string(), std::nullopt};
  auto page = crawler::fetch_page(client, candidate.url, std::move(stop));
  if (!page.ok()) {
    visit.outcome = source_fetch_error_text(page.error());
    return visit;
  }
  if (page->status_code >= 400) {
    visit.outcome = source_status_error_text(page->status_code);
    return visit;
  }
  auto target = url::Url::parse(fmt::format("https://{}/", target_host));
  if (!target.ok()) {
    visit.outcome = std::string(kInvalidTargetHostDetail);
    return visit;
  }
  SourceCheck check = find_backlink_in_html(page->body, page->final_url, *target, page->status_code);
  if (check.status == BacklinkStatus::Live || check.status == BacklinkStatus::Nofollow) visit.check = std::move(check);
  visit.outcome = crawler::extract_page(page->body, page->final_url).internal_links;
  return visit;
}

}  // namespace zelqor::backlinks

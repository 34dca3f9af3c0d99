/*
 * Both queues share one seen set keyed by the URL's href, so a URL queued from a sitemap is never
 * queued again as a link, or the other way round; take drains links before sitemap entries.
 */
#include "audit/crawl_frontier.hpp"

#include <utility>

namespace zelqor::audit {

bool CrawlFrontier::add(std::deque<FrontierEntry>& queue, FrontierEntry entry) {
  if (!seen_.insert(entry.url.href()).second) return false;
  queue.push_back(std::move(entry));
  return true;
}

bool CrawlFrontier::add_discovered(FrontierEntry entry) { return add(discovered_, std::move(entry)); }

bool CrawlFrontier::add_from_sitemap(FrontierEntry entry) { return add(sitemap_, std::move(entry)); }

std::optional<FrontierEntry> CrawlFrontier::take() {
  std::deque<FrontierEntry>& queue = discovered_.empty() ? sitemap_ : discovered_;
  if (queue.empty()) return std::nullopt;
  FrontierEntry entry = std::move(queue.front());
  queue.pop_front();
  return entry;
}

}  // namespace zelqor::audit

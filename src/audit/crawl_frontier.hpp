#pragma once

// The site crawl's frontier: URLs found as links (the root first) and URLs read from sitemaps,
// each queued first-in first-out, and the set of every URL ever queued so that none is queued
// twice. Links are taken before sitemap entries.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_set>

#include "url/url.hpp"

namespace zelqor::audit {

struct FrontierEntry {
  url::Url url;             // a normalised crawl URL
  std::uint32_t depth = 0;  // link distance from the root; sitemap entries count as 0
  bool in_sitemap = false;
};

class CrawlFrontier {
 public:
  // Queue the entry unless its URL was ever queued before; true when it was queued.
  bool add_discovered(FrontierEntry entry);
  bool add_from_sitemap(FrontierEntry entry);

  // The first discovered entry, else the first sitemap entry; none when both queues are empty.
  std::optional<FrontierEntry> take();

  [[nodiscard]] bool was_queued(const std::string& url_text) const { return seen_.contains(url_text); }
  [[nodiscard]] std::size_t queued() const { return discovered_.size() + sitemap_.size(); }
  [[nodiscard]] bool empty() const { return queued() == 0; }

 private:
  bool add(std::deque<FrontierEntry>& queue, FrontierEntry entry);

  std::deque<FrontierEntry> discovered_;
  std::deque<FrontierEntry> sitemap_;
  std::unordered_set<std::string> seen_;
};

}  // namespace zelqor::audit

#include "audit/crawl_sources.hpp"

#include <deque>
#include <utility>

#include "crawler/sitemap_reader.hpp"
#include "crawler/text_fetch.hpp"
#include "crawler/url_scope.hpp"

namespace zelqor::audit {
namespace {

// The sitemap documents still to read, each URL text queued at most once.
class SitemapQueue {
 public:
  void add(url::Url url) {
    if (queued_.insert(url.href()).second) pending_.push_back(std::move(url));
  }
  [[nodiscard]] bool empty() const { return pending_.empty(); }
  url::Url take() {
    url::Url next = std::move(pending_.front());
    pending_.pop_front();
    return next;
  }

 private:
  std::deque<url::Url> pending_;
  std::unordered_set<std::string> queued_;
};

}  // namespace

std::optional<crawler::RobotsRules> read_robots_rules(const crawler::HttpClient& client, const url::Url& site_root,
                                                      std::string_view user_agent, std::stop_token stop) {
  url::Url robots_url = site_root;
  robots_url.set_path("/robots.txt");
  robots_url.set_query(std::nullopt);
  robots_url.set_fragment(std::nullopt);
  const std::optional<std::string> text =
      crawler::fetch_success_text(client, robots_url, crawler::kRobotsTxtRequest, std::move(stop));
  if (!text) return std::nullopt;
  return crawler::parse_robots_txt(*text, site_root, user_agent);
}

SitemapInventory read_sitemaps(const crawler::HttpClient& client, const url::Url& site_root,
                               const crawler::RobotsRules* robots, std::stop_token stop) {
  SitemapQueue queue;
  if (robots != nullptr) {
    for (const url::Url& declared : robots->sitemaps) {
      if (crawler::same_site(declared, site_root)) queue.add(declared);
    }
  }
  if (auto conventional = url::Url::parse("/sitemap.xml", &site_root); conventional.ok()) {
    queue.add(std::move(conventional).value());
  }

  SitemapInventory inventory;
  std::size_t fetched = 0;
  while (!queue.empty() && !stop.stop_requested()) {
    if (fetched >= kMaxSitemapDocuments || inventory.urls.size() >= kMaxSitemapUrls) {
      inventory.limited = true;
      break;
    }
    const url::Url document_url = queue.take();
    ++fetched;
    const std::optional<std::string> text =
        crawler::fetch_success_text(client, document_url, crawler::kSitemapRequest, stop);
    if (!text) continue;

    const auto on_location = [&](crawler::SitemapKind kind, url::Url location) {
      if (kind == crawler::SitemapKind::SitemapIndex) {
        queue.add(std::move(location));
        return true;
      }
      if (std::optional<url::Url> page = crawler::normalize_crawl_url(std::move(location), site_root)) {
        inventory.urls.insert(page->href());
      }
      return inventory.urls.size() < kMaxSitemapUrls;
    };
    if (crawler::read_sitemap(*text, site_root, on_location)) inventory.found = true;
  }
  if (inventory.urls.size() >= kMaxSitemapUrls) inventory.limited = true;
  return inventory;
}

}  // namespace zelqor::audit

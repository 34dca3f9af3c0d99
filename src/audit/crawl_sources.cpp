#include "audit/crawl_sources.hpp"

#include <deque>
#include <utility>

#include "crawler/sitemap_reader.hpp"
#include "crawler/text_fetch.hpp"
#include "crawler/url_limit.hpp"
#include "crawler/url_scope.hpp"

namespace zelqor::audit {
namespace {

// The sitemap documents still to read, each URL text queued at most once, and never more of them
// than can still be read: a sitemap index may list any number, and one beyond the room only marks
// the inventory as limited. A URL past the crawl's URL limit is not queued at all.
class SitemapQueue {
 public:
  explicit SitemapQueue(std::size_t room) : room_(room) {}

  void add(url::Url url) {
    if (!crawler::within_crawl_url_limit(url) || queued_.contains(url.href())) return;
    if (room_ == 0) {
      overflowed_ = true;
      return;
    }
    --room_;
    queued_.insert(url.href());
    pending_.push_back(std::move(url));
  }
  [[nodiscard]] bool empty() const { return pending_.empty(); }
  // A document was left unqueued for want of room.
  [[nodiscard]] bool overflowed() const { return overflowed_; }
  url::Url take() {
    url::Url next = std::move(pending_.front());
    pending_.pop_front();
    return next;
  }

 private:
  std::size_t room_;
  bool overflowed_ = false;
  std::deque<url::Url> pending_;
  std::unordered_set<std::string> queued_;
};

}  // namespace

std::optional<crawler::RobotsRules> read_robots_rules(const crawler::HttpClient& client, const url::Url& site_root,
                                                      std::string_view user_agent,
                                                      const crawler::RequestLimits& limits, std::stop_token stop,
                                                      const crawler::Interruption& interrupted) {
  url::Url robots_url = site_root;
  robots_url.set_path("/robots.txt");
  robots_url.set_query(std::nullopt);
  robots_url.set_fragment(std::nullopt);
  const std::optional<std::string> text =
      crawler::fetch_success_text(client, robots_url, limits, std::move(stop), interrupted);
  if (!text) return std::nullopt;
  return crawler::parse_robots_txt(*text, site_root, user_agent);
}

SitemapInventory read_sitemaps(const crawler::HttpClient& client, const url::Url& site_root,
                               const crawler::RobotsRules* robots, const crawler::RequestLimits& limits,
                               std::stop_token stop, const crawler::Interruption& interrupted) {
  SitemapQueue queue(kMaxSitemapDocuments);
  if (robots != nullptr) {
    for (const url::Url& declared : robots->sitemaps) {
      if (crawler::same_site(declared, site_root)) queue.add(declared);
    }
  }
  if (auto conventional = url::Url::parse("/sitemap.xml", &site_root); conventional.ok()) {
    queue.add(std::move(conventional).value());
  }

  // The queue never holds more documents than may be fetched, so each one taken is fetched.
  SitemapInventory inventory;
  while (!queue.empty() && !stop.stop_requested() && !(interrupted && interrupted())) {
    if (inventory.urls.size() >= kMaxSitemapUrls) {
      inventory.limited = true;
      break;
    }
    const url::Url document_url = queue.take();
    const std::optional<std::string> text =
        crawler::fetch_success_text(client, document_url, limits, stop, interrupted);
    if (!text) continue;

    const auto on_location = [&](crawler::SitemapKind kind, url::Url location) {
      if (kind == crawler::SitemapKind::SitemapIndex) {
        queue.add(std::move(location));
        return true;
      }
      if (!crawler::within_crawl_url_limit(location)) return true;
      if (std::optional<url::Url> page = crawler::normalize_crawl_url(std::move(location), site_root)) {
        inventory.urls.insert(page->href());
      }
      return inventory.urls.size() < kMaxSitemapUrls;
    };
    if (crawler::read_sitemap(*text, site_root, on_location)) inventory.found = true;
  }
  if (inventory.urls.size() >= kMaxSitemapUrls || queue.overflowed()) inventory.limited = true;
  return inventory;
}

}  // namespace zelqor::audit

#include "audit/site_crawl.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "audit/crawl_frontier.hpp"
#include "audit/crawl_sources.hpp"
#include "audit/run_cancellation.hpp"
#include "audit/run_progress.hpp"
#include "audit/run_status_writer.hpp"
#include "crawler/robots_matcher.hpp"
#include "crawler/url_scope.hpp"

namespace zelqor::audit {
namespace {

// Links found on crawled pages stop entering the frontier once records and queued URLs together
// reach this many times the budget.
constexpr std::size_t kFrontierCapPerBudgetPage = 4;
// Link texts the crawl remembers having handled, per budget page and in bytes in all; beyond that
// it handles them again, which costs time but changes nothing. Ordinary links reach the count first.
constexpr std::size_t kMaxRememberedLinksPerBudgetPage = 20;
constexpr std::size_t kMaxRememberedLinkBytes = 8 * 1024 * 1024;
// Sitemap URLs queued at the start, per budget page.
constexpr std::size_t kSitemapEntriesPerBudgetPage = 2;
// How often a batch fill that makes robots-disallowed records shows them in the run's progress.
constexpr std::chrono::milliseconds kFillProgressInterval{250};

struct CrawlLimits {
  std::size_t budget;
  std::size_t concurrency;
  double rate;  // requests per second
};

CrawlLimits limits_of(const SiteCrawlConfig& config) {
  const std::uint32_t budget = std::clamp<std::uint32_t>(config.max_pages, 1, kMaxCrawlPages);
  const std::uint32_t concurrency = std::clamp<std::uint32_t>(config.crawl_concurrency, 1, kMaxCrawlConcurrency);
  float rate = config.rate_limit_rps;
  // Written so that a NaN rate takes the slowest pace.
  if (!(rate >= kMinRateLimitRps)) rate = kMinRateLimitRps;
  if (rate > kMaxRateLimitRps) rate = kMaxRateLimitRps;
  return CrawlLimits{budget, concurrency, static_cast<double>(rate)};
}

// A cancel of the run ends the batch's fetches and parses at once; the crawl then sees the cancel
// before its next batch.
PageTask default_page_task(const SiteCrawlConfig& config, std::stop_token stop, db::DbState& db, std::int64_t run_id) {
  return [client = config.client, stop = std::move(stop), &db, run_id](const FrontierEntry& entry) {
    const auto cancelled = [&db, run_id] { return is_run_cancelled(db, run_id).value_or(false); };
    return CrawlRecord(
        crawler::fetch_crawl_page(client, entry.url, entry.depth, entry.in_sitemap, stop, cancelled));
  };
}

CrawlRecord disallowed_record(FrontierEntry entry) {
  crawler::CrawledPage record{std::move(entry.url)};
  record.fetch_error = std::string(kDisallowedByRobotsText);
  record.depth = entry.depth;
  record.in_sitemap = entry.in_sitemap;
  return CrawlRecord(std::move(record));
}

// The crawl's state from the frontier set-up to its last batch.
class SiteCrawl {
 public:
  SiteCrawl(const SiteCrawlConfig& config, SiteCrawlResult& result)
      : config_(config), limits_(limits_of(config)), result_(result), kept_links_(config.kept_link_bytes) {}

  // The root first; then the sitemap's URLs in byte order, as many as twice the budget.
  void set_up_frontier() {
    const url::Url& root = config_.root_url;
    if (std::optional<url::Url> start = crawler::normalize_crawl_url(root, root)) {
      frontier_.add_discovered(FrontierEntry{std::move(*start), 0, false});
    }
    std::vector<std::string> sitemap_urls(result_.sitemap_url_set.begin(), result_.sitemap_url_set.end());
    std::sort(sitemap_urls.begin(), sitemap_urls.end());
    const std::size_t examined = std::min(sitemap_urls.size(), kSitemapEntriesPerBudgetPage * limits_.budget);
    for (std::size_t i = 0; i < examined; ++i) {
      auto parsed = url::Url::parse(sitemap_urls[i]);
      if (!parsed.ok()) continue;
      if (std::optional<url::Url> entry = crawler::normalize_crawl_url(std::move(parsed).value(), root)) {
        frontier_.add_from_sitemap(FrontierEntry{std::move(*entry), 0, true});
      }
    }
  }

  [[nodiscard]] std::size_t concurrency() const { return limits_.concurrency; }
  [[nodiscard]] bool budget_used() const { return result_.pages.size() >= limits_.budget; }
  [[nodiscard]] const CrawlFrontier& frontier() const { return frontier_; }

  // The next batch's entries; robots-disallowed entries become records on the way and take no
  // place in the batch. A large robots.txt makes each of those records take a while, so after
  // each one `go_on` is asked: false (a stop or a cancel) abandons the fill, and the crawl (none).
  std::optional<std::vector<FrontierEntry>> fill_batch(const crawler::RobotsMatcher* obeyed,
                                                       const std::function<bool()>& go_on) {
    const std::size_t capacity = std::min(limits_.budget - result_.pages.size(), limits_.concurrency);
    std::vector<FrontierEntry> batch;
    while (batch.size() < capacity && result_.pages.size() + batch.size() < limits_.budget) {
      std::optional<FrontierEntry> entry = frontier_.take();
      if (!entry) break;
      if (obeyed != nullptr && !obeyed->allowed(entry->url.path())) {
        result_.pages.push_back(disallowed_record(std::move(*entry)));
        if (!go_on()) return std::nullopt;
        continue;
      }
      batch.push_back(std::move(*entry));
    }
    return batch;
  }

  // Takes a finished page task's record: a redirect off the site loses its page, and the links of
  // a page enter the frontier while there is room.
  void accept(CrawlRecord record) {
    const url::Url& root = config_.root_url;
    if (record.final_url && !crawler::same_site(*record.final_url, root)) {
      record.drop_page();
      record.fetch_error = std::string(kOffSiteRedirectText);
    }
    if (record.parsed) {
      // A thousand records stay in memory until the analysis: give back what extraction
      // reserved beyond the lists themselves.
      crawler::ParsedPage& page = *record.parsed;
      page.internal_links.shrink_to_fit();
      page.external_links.shrink_to_fit();
      const std::size_t cap = kFrontierCapPerBudgetPage * limits_.budget;
      for (const url::Url& link : record.parsed->internal_links) {
        if (result_.pages.size() + frontier_.queued() >= cap) break;
        // A link text met before was queued then, or was already queued, or cannot be crawled:
        // either way there is nothing more to do for it.
        if (handled_links_.contains(link.href())) continue;
        remember_handled(link.href());
        std::optional<url::Url> candidate = crawler::normalize_crawl_url(link, root);
        if (!candidate || frontier_.was_queued(candidate->href())) continue;
        const bool in_sitemap = result_.sitemap_url_set.contains(candidate->href());
        frontier_.add_discovered(FrontierEntry{std::move(*candidate), record.depth + 1, in_sitemap});
      }
      kept_links_.keep_within(record);
    }
    result_.pages.push_back(std::move(record));
  }

  // crawling:{recorded}:{total}, total being what the budget still lets the frontier reach.
  [[nodiscard]] std::string progress_text() const {
    const std::size_t recorded = result_.pages.size();
    const std::size_t total = std::max<std::size_t>(std::min(recorded + frontier_.queued(), limits_.budget), 1);
    return crawling_status(recorded, total);
  }

  // How long a batch of `started` fetches must last at the configured rate.
  [[nodiscard]] CrawlPacing::Clock::duration pacing_floor(std::size_t started) const {
    return std::chrono::duration_cast<CrawlPacing::Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(started) / limits_.rate));
  }

 private:
  void remember_handled(const std::string& link_text) {
    if (handled_links_.size() >= kMaxRememberedLinksPerBudgetPage * limits_.budget) return;
    if (handled_link_bytes_ + link_text.size() > kMaxRememberedLinkBytes) return;
    handled_links_.insert(link_text);
    handled_link_bytes_ += link_text.size();
  }

  const SiteCrawlConfig& config_;
  const CrawlLimits limits_;
  SiteCrawlResult& result_;
  CrawlFrontier frontier_;
  std::unordered_set<std::string> handled_links_;  // link texts already put through the frontier
  std::size_t handled_link_bytes_ = 0;
  KeptLinkBudget kept_links_;
};

}  // namespace

std::optional<SiteCrawlResult> crawl_site(const SiteCrawlConfig& config, std::int64_t run_id, db::DbState& db,
                                          CrawlEnvironment environment) {
  const std::stop_token& stop = environment.stop;
  const PageTask page_task =
      environment.page_task ? environment.page_task : default_page_task(config, stop, db, run_id);
  CrawlPacing& pacing = environment.pacing;
  // A stop of the process or a cancel of the run; a check that fails is no reason to end the
  // crawl, the next one asks again.
  RunInterruption interruption(db, run_id, stop);
  const crawler::Interruption interrupted = [&interruption] { return interruption(); };

  SiteCrawlResult result;
  const std::optional<crawler::RobotsRules> robots =
      read_robots_rules(*config.client, config.root_url, config.user_agent, config.robots_request, stop, interrupted);
  if (interruption()) return std::nullopt;
  result.sitemap_robots_declared = robots && !robots->sitemaps.empty();
  SitemapInventory sitemaps =
      read_sitemaps(*config.client, config.root_url, robots ? &*robots : nullptr, config.sitemap_request, stop,
                    interrupted);
  if (interruption()) return std::nullopt;
  result.sitemap_url_set = std::move(sitemaps.urls);
  result.sitemap_found = sitemaps.found;
  result.sitemap_limited = sitemaps.limited;

  SiteCrawl crawl(config, result);
  crawl.set_up_frontier();
  PageWorkers workers(crawl.concurrency());
  // The rules are prepared once for the checks of every page.
  std::optional<crawler::RobotsMatcher> obeyed;
  if (robots && config.respect_robots_txt) obeyed.emplace(*robots);
  // Each batch has a slot as long as the rate allows for its fetches, starting where the previous
  // slot ended: the checks between batches and a pause that ends late count against the rate
  // instead of adding to the crawl's time. A batch slower than its slot is not made up for.
  CrawlPacing::Clock::time_point slot_start = pacing.now();
  // While a fill makes disallowed records, it shows them in the progress now and then.
  CrawlPacing::Clock::time_point progress_shown = slot_start;
  const auto go_on_filling = [&] {
    if (interruption()) return false;
    const CrawlPacing::Clock::time_point now = pacing.now();
    if (now - progress_shown >= kFillProgressInterval) {
      (void)set_run_status(db, run_id, crawl.progress_text());
      progress_shown = now;
    }
    return true;
  };
  while (true) {
    if (crawl.budget_used()) {
      result.crawl_budget_reached = !crawl.frontier().empty();
      break;
    }
    if (crawl.frontier().empty()) {
      result.crawl_budget_reached = false;
      break;
    }
    if (interruption()) return std::nullopt;

    const std::optional<std::vector<FrontierEntry>> batch =
        crawl.fill_batch(obeyed ? &*obeyed : nullptr, go_on_filling);
    if (!batch) return std::nullopt;
    if (batch->empty()) continue;
    const std::size_t started = workers.run_batch(
        *batch, page_task, [&crawl](CrawlRecord record) { crawl.accept(std::move(record)); });

    // Progress is only shown: one that fails to be written is written anew after the next batch.
    (void)set_run_status(db, run_id, crawl.progress_text());

    const CrawlPacing::Clock::time_point slot_end = slot_start + crawl.pacing_floor(started);
    const CrawlPacing::Clock::time_point now = pacing.now();
    progress_shown = now;
    if (now < slot_end && !crawl.frontier().empty()) pacing.pause(slot_end - now);
    slot_start = std::max(slot_end, now);
  }
  return result;
}

}  // namespace zelqor::audit
